#include "output/write_output.h"

#include <optional>
#include <string>
#include <utility>

#include "json/chunked_text.h"
#include "json/writer.h"
#include "output/detail_sections.h"
#include "output/redact.h"
#include "output/terminal_text.h"
#include "output/text_buffer.h"
#include "output/text_views.h"

namespace pv {

namespace {

// The record is read no more once the last section is cut out of it: letting
// go of it then leaves the section the sole holder of what it shows, which
// its view gives back as it goes.
void writeDetail(TextBuffer& out, JsonObject&& data, std::optional<DetailSection> section) {
  if (section) {
    JsonValue value = detailSection(data, *section);
    data = JsonObject();
    writeSection(out, *section, std::move(value));
    return;
  }
  for (DetailSection each : detailSections) {
    if (each != detailSections.front()) out.append("\n");
    JsonValue value = detailSection(data, each);
    if (each == detailSections.back()) data = JsonObject();
    writeSection(out, each, std::move(value));
  }
}

Status writeText(Writer& out, JsonObject&& data, const Invocation& invocation,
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
      writeDetail(text, std::move(data), invocation.section);
      break;
  }
  // The finished text is redacted as a whole, so a key that spans a label
  // and its value, or two lines, is found as well.
  if (std::optional<ChunkedText> redacted = replacer.replaceIfChanged(text)) {
    text = std::move(*redacted);
  }
  // Escaped only after redaction: escaping would split a key that holds a
  // control character, and the rest of it would show.
  if (out.isTerminal()) return out.write(escapeForTerminal(text.text()));
  return out.writePieces(text.pieces());
}

Status writeJson(Writer& out, JsonObject&& data, const Invocation& invocation,
                 const SecretReplacer& replacer) {
  // The value written is the data object itself or a section that shares its
  // members, so it is redacted in place and serialised without a copy; the
  // record is let go first, so that the writer holds what it writes alone
  // and gives it back as it goes.
  JsonValue value = invocation.section ? detailSection(data, *invocation.section)
                                       : JsonValue::object(std::move(data));
  data = JsonObject();
  value = redact(std::move(value), replacer);
  ChunkedText document;
  appendJsonDocument(document, std::move(value),
                     out.isTerminal() ? JsonEscaping::TerminalSafe : JsonEscaping::Standard);
  return out.writePieces(document.pieces());
}

}  // namespace

Status writeOutput(Writer& out, JsonObject&& data, const Invocation& invocation) {
  SecretReplacer replacer = secretReplacer(invocation.apiKey);
  if (invocation.jsonOutput) return writeJson(out, std::move(data), invocation, replacer);
  return writeText(out, std::move(data), invocation, replacer);
}

}  // namespace pv
