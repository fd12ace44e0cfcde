#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "json/document.h"
#include "memory/text_buffer.h"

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

// What the writer leaves out of a document or writes in another form, asked
// as it goes: redaction keeps the API key out of the output this way, without
// changing the document.
class JsonWriteFilter {
 public:
  virtual ~JsonWriteFilter() = default;
  // Whether drops() might leave out a member of an object with these keys;
  // asked once per object, before its members.
  virtual bool dropsAnyOf(JsonKeyList keys) = 0;
  // Whether the member named `key` is left out, value and all.
  virtual bool drops(std::string_view key) = 0;
  // The text written in place of the string `text`, whose contents the
  // writer has escaped as the pieces `written`, or nothing to keep them.
  virtual std::optional<std::string> string(std::string_view text,
                                            std::span<const std::string_view> written) = 0;
  // A string written in place of the number `text`, or nothing to write the
  // number as it is.
  virtual std::optional<std::string> number(std::string_view text) = 0;
};

// Appends the root of `document` as an indented JSON document to `out`: keys
// in ascending byte order, two spaces per level, the characters of `escaping`
// escaped, every byte that does not begin a valid UTF-8 sequence written as
// \ufffd, numbers as their literal text, and one line feed after the
// document; `filter`, when given, says what to leave out or write otherwise.
// Consumes the document: what each array's elements held goes back as they
// are written, so that the output can grow into the memory they gave back.
void appendJsonDocument(TextBuffer& out, JsonDocument document,
                        JsonEscaping escaping = JsonEscaping::Standard,
                        JsonWriteFilter* filter = nullptr);

}  // namespace pv
