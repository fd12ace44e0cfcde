#include "output/write_output.h"

#include <optional>
#include <string>
#include <utility>

#include "json/writer.h"
#include "memory/text_buffer.h"
#include "output/detail_sections.h"
#include "output/list_status_views.h"
#include "output/redact.h"
#include "output/secret_replacer.h"
#include "output/terminal_text.h"
#include "output/written_form.h"
#include "output/written_redaction.h"

namespace pv {

namespace {

void writeDetail(TextBuffer& out, JsonDocument& data, std::optional<DetailSection> section) {
  if (section) {
    writeSection(out, *section, detailSection(data, *section), data);
    return;
  }
  for (DetailSection each : detailSections) {
    if (each != detailSections.front()) out.append("\n");
    writeSection(out, each, detailSection(data, each), data);
  }
}

// The text views of the record; the record goes with the call, before the
// text is redacted.
TextBuffer textViews(JsonDocument data, const Invocation& invocation) {
  TextBuffer text;
  switch (invocation.command) {
    case Command::list:
      writeList(text, objectOrEmpty(data.root()));
      break;
    case Command::status:
      writeProgress(text, objectOrEmpty(data.root()));
      break;
    case Command::detail:
      writeDetail(text, data, invocation.section);
      break;
  }
  return text;
}

Status writeText(Writer& out, JsonDocument data, const Invocation& invocation) {
  TextBuffer text = textViews(std::move(data), invocation);
  // The finished text is redacted as a whole, so a key that spans a label
  // and its value, or two lines, is found as well; on a terminal, in the
  // escaped form that is shown.
  if (out.isTerminal()) {
    std::string whole = text.text();
    text = TextBuffer();
    const SecretReplacer replacer = secretReplacer(invocation.apiKey, WrittenForm::TerminalText);
    std::string shown = escapeForTerminal(whole);
    // Escaped once for most texts, which hold no match as shown.
    if (replacer.find(shown)) {
      if (std::optional<std::string> redacted =
              redactWritten(whole, WrittenForm::TerminalText, replacer)) {
        shown = escapeForTerminal(*redacted);
      }
    }
    return out.write(shown);
  }
  const SecretReplacer replacer = secretReplacer(invocation.apiKey, WrittenForm::AsItIs);
  if (std::optional<TextBuffer> redacted = replacer.replaceIfChanged(text)) {
    text = std::move(*redacted);
  }
  return out.writePieces(text.pieces());
}

Status writeJson(Writer& out, JsonDocument data, const Invocation& invocation) {
  if (invocation.section) data.reroot(detailSection(data, *invocation.section));
  // Redacted as the writer escapes it, so that no escape can spell a key.
  const bool terminal = out.isTerminal();
  const WrittenForm form = terminal ? WrittenForm::TerminalJsonString : WrittenForm::JsonString;
  const SecretReplacer replacer = secretReplacer(invocation.apiKey, form);
  JsonRedaction redaction(replacer, form);
  TextBuffer document;
  appendJsonDocument(document, std::move(data),
                     terminal ? JsonEscaping::TerminalSafe : JsonEscaping::Standard, &redaction);
  return out.writePieces(document.pieces());
}

}  // namespace

Status writeOutput(Writer& out, JsonDocument data, const Invocation& invocation) {
  if (invocation.jsonOutput) return writeJson(out, std::move(data), invocation);
  return writeText(out, std::move(data), invocation);
}

}  // namespace pv
