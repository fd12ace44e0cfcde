#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "output/secret_replacer.h"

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

// `text` as it is written in `form`.
std::string writtenForm(std::string_view text, WrittenForm form);

// The replacer of the API key for texts written in `form`: the key itself, the
// key as written in that form, its form escaping and its path-segment
// escaping, in that order of preference.
SecretReplacer writtenSecretReplacer(std::string_view apiKey, WrittenForm form);

// `text` redacted in its written form: every match of `replacer` there
// becomes "[REDACTED]", a match that begins or ends inside an escape or a
// character taking the whole escape or character with it. A character cut
// in two would leave bytes that are written as escapes of their own, which
// could spell the key again; as it is (AsItIs), nothing is escaped and bytes
// are replaced as they are. Given as the text whose written form is the
// redacted one; nothing when that is `text` itself.
std::optional<std::string> redactWritten(std::string_view text, WrittenForm form,
                                         const SecretReplacer& replacer);

}  // namespace pv
