#pragma once

#include <string>
#include <string_view>

#include "json/string_escape.h"
#include "json/writer.h"
#include "output/terminal_text.h"

namespace pv {

// How a text reaches its reader, escapes and all. Redaction looks at the
// written form, because an escape can spell what the text before escaping
// did not hold: a key written with "\u001b" in it, say, spelled by a text
// that holds the ESC character itself.
enum class WrittenForm {
  // Byte for byte: text views through a pipe.
  AsItIs,
  // Text views on a terminal (escapeForTerminal).
  TerminalText,
  // The contents of a JSON string, as the writer escapes them.
  JsonString,
  // The same on a terminal, where DEL and U+0080..U+009F are escaped too.
  TerminalJsonString,
};

// Walks `text` as it is written in `form`: `plain(run)` for each run of bytes
// written as they are, and `escaped(raw, escape)` for each character or byte
// written as an escape.
template <typename Plain, typename Escaped>
void forEachWrittenRun(std::string_view text, WrittenForm form, Plain&& plain, Escaped&& escaped) {
  switch (form) {
    case WrittenForm::AsItIs:
      if (!text.empty()) plain(text);
      return;
    case WrittenForm::TerminalText:
      forEachEscapeRun<TerminalTextPolicy>(text, plain, escaped);
      return;
    case WrittenForm::JsonString:
      forEachEscapeRun<JsonStringPolicy<JsonEscaping::Standard>>(text, plain, escaped);
      return;
    case WrittenForm::TerminalJsonString:
      forEachEscapeRun<JsonStringPolicy<JsonEscaping::TerminalSafe>>(text, plain, escaped);
      return;
  }
}

// `text` as it is written in `form`.
std::string writtenForm(std::string_view text, WrittenForm form);

}  // namespace pv
