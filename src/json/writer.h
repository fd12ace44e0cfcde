#pragma once

#include "json/chunked_text.h"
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
// their literal text, and one line feed after the document. Each array and
// object that no other value holds (see JsonValue::share) is let go as soon
// as it is written, so that the output can grow into the memory it gave back;
// pass a shared value to keep it.
void appendJsonDocument(ChunkedText& out, JsonValue value,
                        JsonEscaping escaping = JsonEscaping::Standard);

}  // namespace pv
