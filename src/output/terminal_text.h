#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/ascii.h"
#include "core/utf8.h"

namespace pv {

namespace terminal_detail {

// ASCII bytes that are shown as they are.
inline constexpr std::array<bool, 128> plainAscii = [] {
  std::array<bool, 128> plain{};
  for (int c = 0; c < 0x80; ++c) plain[c] = ascii::isPrintable(static_cast<char>(c));
  plain['\\'] = false;
  plain['\n'] = true;
  plain['\t'] = true;
  return plain;
}();

// "\u00XX" or "\xXX" for the byte `code`, written into `scratch`.
inline std::string_view hexEscape(char kind, unsigned char code, std::array<char, 6>& scratch) {
  const char* hex = ascii::lowerHexDigits;
  if (kind == 'u') {
    scratch = {'\\', 'u', '0', '0', hex[code >> 4], hex[code & 0xf]};
    return {scratch.data(), 6};
  }
  scratch = {'\\', 'x', hex[code >> 4], hex[code & 0xf], 0, 0};
  return {scratch.data(), 4};
}

}  // namespace terminal_detail

// Walks `text` as escapeForTerminal writes it: `plain(run)` for each run of
// bytes shown as they are, and `escaped(raw, escape)` for each character or
// byte written as an escape.
template <typename Plain, typename Escaped>
void forEachTerminalRun(std::string_view text, Plain&& plain, Escaped&& escaped) {
  using terminal_detail::hexEscape;
  using terminal_detail::plainAscii;
  using utf8::sequenceLength;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  std::array<char, 6> scratch{};
  auto rawAt = [](const unsigned char* at, std::size_t length) {
    return std::string_view(reinterpret_cast<const char*>(at), length);
  };
  while (p < end) {
    // The longest run that needs no escape goes in one piece.
    const auto* run = p;
    std::size_t length = 0;
    while (p < end) {
      if (*p < 0x80) {
        if (!plainAscii[*p]) break;
        ++p;
        continue;
      }
      length = sequenceLength(p, end);
      if (length == 0 || (length == 2 && utf8::isC1Control(p))) break;
      p += length;
    }
    if (p > run) plain(rawAt(run, static_cast<std::size_t>(p - run)));
    if (p == end) break;
    if (*p == '\\') {
      escaped(rawAt(p, 1), std::string_view("\\\\"));
      ++p;
    } else if (*p < 0x80) {
      escaped(rawAt(p, 1), hexEscape('u', *p, scratch));
      ++p;
    } else if (length == 0) {
      escaped(rawAt(p, 1), hexEscape('x', *p, scratch));
      ++p;
    } else {
      // U+0080..U+009F: the second byte is the code.
      escaped(rawAt(p, 2), hexEscape('u', p[1], scratch));
      p += 2;
    }
  }
}

// `text` made safe to show on a terminal: each character that a terminal acts
// on instead of showing it (the C0 controls other than line feed and tab, DEL,
// and U+0080..U+009F) becomes "\u" and its code in four lower-case hex digits,
// a backslash becomes two, and a byte that is not part of valid UTF-8 becomes
// "\x" and its value in two lower-case hex digits. Every other character stays
// as it is, so the original text can always be read back.
std::string escapeForTerminal(std::string_view text);

}  // namespace pv
