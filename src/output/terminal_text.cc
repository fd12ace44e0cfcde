#include "output/terminal_text.h"

#include <array>

#include "json/utf8.h"

namespace pv {

namespace {

using json_detail::utf8SequenceLength;

// ASCII bytes that are shown as they are.
constexpr std::array<bool, 128> plainAscii = [] {
  std::array<bool, 128> plain{};
  for (int c = 0x20; c < 0x7f; ++c) plain[c] = true;
  plain['\\'] = false;
  plain['\n'] = true;
  plain['\t'] = true;
  return plain;
}();

constexpr char hexDigits[] = "0123456789abcdef";

void appendEscape(std::string& out, std::string_view introducer, unsigned char code) {
  out += introducer;
  out += hexDigits[code >> 4];
  out += hexDigits[code & 0xf];
}

}  // namespace

std::string escapeForTerminal(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  std::string out;
  out.reserve(text.size());
  while (p < end) {
    // Copies the longest run that needs no escape in one go.
    const auto* run = p;
    std::size_t length = 0;
    while (p < end) {
      if (*p < 0x80) {
        if (!plainAscii[*p]) break;
        ++p;
        continue;
      }
      length = utf8SequenceLength(p, end);
      if (length == 0 || (length == 2 && p[0] == 0xc2 && p[1] < 0xa0)) break;
      p += length;
    }
    out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
    if (p == end) break;
    if (*p == '\\') {
      out += "\\\\";
      ++p;
    } else if (*p < 0x80) {
      appendEscape(out, "\\u00", *p);
      ++p;
    } else if (length == 0) {
      appendEscape(out, "\\x", *p);
      ++p;
    } else {
      appendEscape(out, "\\u00", p[1]);  // U+0080..U+009F: the second byte is the code
      p += 2;
    }
  }
  return out;
}

}  // namespace pv
