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
#include "output/written_redaction.h"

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

Status writeText(Writer& out, JsonObject&& data, const Invocation& invocation) {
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
  // and its value, or two lines, is found as well; on a terminal, in the
  // escaped form that is shown.
  if (out.isTerminal()) {
    std::string whole = text.text();
    text = ChunkedText();
    SecretReplacer replacer = writtenSecretReplacer(invocation.apiKey, WrittenForm::TerminalText);
    if (std::optional<std::string> redacted =
            redactWritten(whole, WrittenForm::TerminalText, replacer)) {
      whole = std::move(*redacted);
    }
    return out.write(escapeForTerminal(whole));
  }
  SecretReplacer replacer = writtenSecretReplacer(invocation.apiKey, WrittenForm::AsItIs);
  if (std::optional<ChunkedText> redacted = replacer.replaceIfChanged(text)) {
    text = std::move(*redacted);
  }
  return out.writePieces(text.pieces());
}

Status writeJson(Writer& out, JsonObject&& data, const Invocation& invocation) {
  // The value written is the data object itself or a section that shares its
  // members, so it is redacted in place and serialised without a copy; the
  // record is let go first, so that the writer holds what it writes alone
  // and gives it back as it goes.
  JsonValue value = invocation.section ? detailSection(data, *invocation.section)
                                       : JsonValue::object(std::move(data));
  data = JsonObject();
  // Redacted as the writer will escape it, so that no escape can spell a key.
  const bool terminal = out.isTerminal();
  const WrittenForm form = terminal ? WrittenForm::TerminalJsonString : WrittenForm::JsonString;
  value = redact(std::move(value), writtenSecretReplacer(invocation.apiKey, form), form);
  ChunkedText document;
  appendJsonDocument(document, std::move(value),
                     terminal ? JsonEscaping::TerminalSafe : JsonEscaping::Standard);
  return out.writePieces(document.pieces());
}

}  // namespace

Status writeOutput(Writer& out, JsonObject&& data, const Invocation& invocation) {
  if (invocation.jsonOutput) return writeJson(out, std::move(data), invocation);
  return writeText(out, std::move(data), invocation);
}

}  // namespace pv
