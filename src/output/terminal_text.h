#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/ascii.h"
#include "core/utf8.h"
#include "json/string_escape.h"

namespace pv {

// The escaping of text shown on a terminal (escapeForTerminal), as a policy
// of forEachEscapeRun.
struct TerminalTextPolicy {
  static constexpr std::array<bool, 256> plain = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 0x80; ++c) table[c] = ascii::isPrintable(static_cast<char>(c));
    table['\\'] = false;
    table['\n'] = true;
    table['\t'] = true;
    return table;
  }();

  static bool escapes(const unsigned char* p, std::size_t length) {
    return length == 2 && utf8::isC1Control(p);
  }
  static std::string_view ascii(unsigned char c) { return c == '\\' ? "\\\\" : uEscape(c); }
  static std::string_view invalid(unsigned char c) { return xEscape(c); }
  // U+0080..U+009F: the second byte is the code.
  static std::string_view sequence(const unsigned char* p, std::size_t /*length*/) {
    return uEscape(p[1]);
  }
};

// `text` made safe to show on a terminal: each character that a terminal acts
// on instead of showing it (the C0 controls other than line feed and tab, DEL,
// and U+0080..U+009F) becomes "\u" and its code in four lower-case hex digits,
// a backslash becomes two, and a byte that is not part of valid UTF-8 becomes
// "\x" and its value in two lower-case hex digits. Every other character stays
// as it is, so the original text can always be read back.
std::string escapeForTerminal(std::string_view text);

}  // namespace pv
