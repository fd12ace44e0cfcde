#pragma once

#include <string>
#include <string_view>

namespace pv {

// `text` without the Unicode White_Space characters at either end. Bytes that
// are not valid UTF-8 are never white space.
std::string_view trimSpace(std::string_view text);

// True when `text` is empty once Unicode white space is trimmed.
inline bool isBlank(std::string_view text) {
  return trimSpace(text).empty();
}

// `text` with Unicode simple case folding applied to each character; invalid
// UTF-8 bytes are kept as they are.
std::string foldCase(std::string_view text);

// True when `a` and `b` are equal under Unicode simple case folding.
inline bool equalFold(std::string_view a, std::string_view b) {
  return a == b || foldCase(a) == foldCase(b);
}

}  // namespace pv
