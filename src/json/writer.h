#pragma once

#include <string>

#include "json/value.h"

namespace pv {

// Which characters of strings are written as escapes beyond those that JSON
// requires.
enum class JsonEscaping {
  // "<", ">", "&", U+2028 and U+2029; DEL and U+0080..U+009F stay raw.
  Standard,
  // Standard, and DEL and U+0080..U+009F as well, so that no character that a
  // terminal acts on is written raw.
  TerminalSafe,
};

// Appends `value` as an indented JSON document to `out`: keys in ascending byte
// order, two spaces per level, the characters of `escaping` escaped, every byte
// that does not begin a valid UTF-8 sequence written as \ufffd, numbers as
// their literal text, and one line feed after the document.
void appendJsonDocument(std::string& out, const JsonValue& value,
                        JsonEscaping escaping = JsonEscaping::Standard);

}  // namespace pv
