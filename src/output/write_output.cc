#include "output/write_output.h"

#include <optional>
#include <string>
#include <utility>

#include "json/writer.h"
#include "output/detail_sections.h"
#include "output/redact.h"
#include "output/terminal_text.h"
#include "output/text_buffer.h"
#include "output/text_views.h"

namespace pv {

namespace {

void writeDetail(TextBuffer& out, JsonObject& data, std::optional<DetailSection> section) {
  if (section) {
    writeSection(out, *section, detailSection(data, *section));
    return;
  }
  for (DetailSection each : detailSections) {
    if (each != detailSections.front()) out.append("\n");
    writeSection(out, each, detailSection(data, each));
  }
}

Status writeText(Writer& out, JsonObject& data, const Invocation& invocation,
                 const SecretReplacer& replacer) {
  TextBuffer text;
  switch (invocation.command) {
    case Command::list:
      writeList(text, data);
      break;
    case Command::status:
      writeProgress(text, &data);
      break;
    case Command::detail:
      writeDetail(text, data, invocation.section);
      break;
  }
  // The finished text is redacted as a whole, so a key that spans a label
  // and its value, or two lines, is found as well.
  std::optional<std::string> redacted = replacer.replaceIfChanged(text.text());
  const std::string& finished = redacted ? *redacted : text.text();
  // Escaped only after redaction: escaping would split a key that holds a
  // control character, and the rest of it would show.
  if (out.isTerminal()) return out.write(escapeForTerminal(finished));
  return out.write(finished);
}

Status writeJson(Writer& out, JsonObject&& data, const Invocation& invocation,
                 const SecretReplacer& replacer) {
  // The value written is the data object itself or a section that shares its
  // members, so it is redacted in place and serialised without a copy.
  JsonValue value = invocation.section ? detailSection(data, *invocation.section)
                                       : JsonValue::object(std::move(data));
  value = redact(std::move(value), replacer);
  std::string document;
  appendJsonDocument(document, value,
                     out.isTerminal() ? JsonEscaping::TerminalSafe : JsonEscaping::Standard);
  return out.write(document);
}

}  // namespace

Status writeOutput(Writer& out, JsonObject&& data, const Invocation& invocation) {
  SecretReplacer replacer = secretReplacer(invocation.apiKey);
  if (invocation.jsonOutput) return writeJson(out, std::move(data), invocation, replacer);
  return writeText(out, data, invocation, replacer);
}

}  // namespace pv
