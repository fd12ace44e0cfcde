#include "output/write_output.h"

#include <optional>
#include <string>
#include <utility>

#include "json/writer.h"
#include "output/redact.h"
#include "output/section_views.h"
#include "output/sections.h"
#include "output/terminal_text.h"
#include "output/text_buffer.h"
#include "output/text_views.h"

namespace pv {

namespace {

void writeDetail(TextBuffer& out, JsonObject& data, std::string_view section) {
  if (!section.empty()) {
    writeSection(out, section, detailSection(data, section));
    return;
  }
  for (std::string_view name : detailSections) {
    if (name != detailSections.front()) out.append("\n");
    writeSection(out, name, detailSection(data, name));
  }
}

Status writeText(Writer& out, JsonObject& data, const Invocation& invocation,
                 const SecretReplacer& replacer) {
  TextBuffer text;
  if (invocation.command == "list") {
    writeList(text, data);
  } else if (invocation.command == "status") {
    writeProgress(text, &data);
  } else if (invocation.command == "detail") {
    writeDetail(text, data, invocation.section);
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

Status writeJson(Writer& out, JsonObject& data, const Invocation& invocation,
                 const SecretReplacer& replacer) {
  // The data object moves into a value for the duration, so it is redacted
  // in place and serialised without a copy, then moves back.
  JsonValue whole = JsonValue::object(std::move(data));
  JsonValue value = invocation.section.empty()
                        ? whole.share()
                        : detailSection(whole.asObject(), invocation.section);
  value = redact(std::move(value), replacer);
  std::string document;
  appendJsonDocument(document, value,
                     out.isTerminal() ? JsonEscaping::TerminalSafe : JsonEscaping::Standard);
  data = std::move(whole.asObject());
  return out.write(document);
}

}  // namespace

Status writeOutput(Writer& out, JsonObject& data, const Invocation& invocation) {
  SecretReplacer replacer = secretReplacer(invocation.apiKey);
  if (invocation.jsonOutput) return writeJson(out, data, invocation, replacer);
  return writeText(out, data, invocation, replacer);
}

}  // namespace pv
