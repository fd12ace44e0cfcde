#pragma once

#include <string>
#include <string_view>

namespace pv {

// `text` made safe to show on a terminal: each character that a terminal acts
// on instead of showing it (the C0 controls other than line feed and tab, DEL,
// and U+0080..U+009F) becomes "\u" and its code in four lower-case hex digits,
// a backslash becomes two, and a byte that is not part of valid UTF-8 becomes
// "\x" and its value in two lower-case hex digits. Every other character stays
// as it is, so the original text can always be read back.
std::string escapeForTerminal(std::string_view text);

}  // namespace pv
