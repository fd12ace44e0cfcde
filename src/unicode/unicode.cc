/*
 * Walks UTF-8 text one character at a time through `decodeAt`, either to find the outermost
 * characters that are not white space or to rebuild the text case-folded, and keeps invalid bytes
 * on both paths.
 */
#include "unicode/unicode.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace pv {

namespace {

// Decodes the character at `offset`; a negative result marks an invalid byte.
UChar32 decodeAt(std::string_view text, int32_t& offset) {
  UChar32 c = 0;
  U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), offset, static_cast<int32_t>(text.size()),
          c);
  return c;
}

bool isSpace(UChar32 c) {
  return c >= 0 && u_isUWhiteSpace(c);
}

}  // namespace

std::string_view trimSpace(std::string_view text) {
  int32_t offset = 0;
  const auto size = static_cast<int32_t>(text.size());
  // `size` means that nothing to keep was found yet. For " a " the loop ends with begin 1 and end
  // 2; blank text leaves begin at `size` and end at 0.
  int32_t begin = size;
  int32_t end = 0;
  while (offset < size) {
    int32_t start = offset;
    if (!isSpace(decodeAt(text, offset))) {
      if (begin == size) begin = start;
      end = offset;
    }
  }
  if (begin >= end) return text.substr(0, 0);
  return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

std::string foldCase(std::string_view text) {
  std::string folded;
  folded.reserve(text.size());
  int32_t offset = 0;
  const auto size = static_cast<int32_t>(text.size());
  while (offset < size) {
    int32_t start = offset;
    UChar32 c = decodeAt(text, offset);
    if (c < 0) {
      folded.append(
          text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start)));
      continue;
    }
    UChar32 f = u_foldCase(c, U_FOLD_CASE_DEFAULT);
    char buffer[U8_MAX_LENGTH];
    int32_t length = 0;
    // The macro checks no bounds, so the buffer must have room for the longest UTF-8 sequence.
    U8_APPEND_UNSAFE(reinterpret_cast<uint8_t*>(buffer), length, f);
    folded.append(buffer, static_cast<std::size_t>(length));
  }
  return folded;
}

}  // namespace pv
