#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "core/ascii.h"
#include "core/utf8.h"
#include "json/writer.h"

namespace pv {

// The escaping of JSON strings as the writer does it, one run at a time, so
// that the writer and whoever must know what it writes (redaction) share it.

namespace json_detail {

using PlainBytes = std::array<bool, 256>;

// Bytes copied as they are; every other byte needs a look of its own.
inline constexpr PlainBytes plainBytes = [] {
  PlainBytes plain{};
  for (int c = 0; c < 0x80; ++c) plain[c] = ascii::isPrintable(static_cast<char>(c));
  plain[0x7f] = true;
  for (unsigned char c : {'"', '\\', '<', '>', '&'}) plain[c] = false;
  return plain;
}();

// The same for output to a terminal, which acts on DEL.
inline constexpr PlainBytes terminalPlainBytes = [] {
  PlainBytes plain = plainBytes;
  plain[0x7f] = false;
  return plain;
}();

inline bool isLineOrParagraphSeparator(const unsigned char* p) {
  return p[0] == 0xe2 && p[1] == 0x80 && (p[2] == 0xa8 || p[2] == 0xa9);
}

// Whether the valid non-ASCII sequence of `length` bytes at `p` is escaped.
template <JsonEscaping escaping>
bool needsEscape(const unsigned char* p, std::size_t length) {
  if constexpr (escaping == JsonEscaping::TerminalSafe) {
    if (length == 2) return utf8::isC1Control(p);
  }
  return length == 3 && isLineOrParagraphSeparator(p);
}

// The escape of a control character or C1 control `code`.
inline std::string_view controlEscape(unsigned char code, std::array<char, 6>& scratch) {
  switch (code) {
    case '\b':
      return "\\b";
    case '\f':
      return "\\f";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
  }
  const char* hex = ascii::lowerHexDigits;
  scratch = {'\\', 'u', '0', '0', hex[code >> 4], hex[code & 0xf]};
  return {scratch.data(), scratch.size()};
}

// The escape of the ASCII byte `c` that is not plain.
inline std::string_view asciiEscape(unsigned char c, std::array<char, 6>& scratch) {
  switch (c) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '<':
      return "\\u003c";
    case '>':
      return "\\u003e";
    case '&':
      return "\\u0026";
  }
  return controlEscape(c, scratch);
}

}  // namespace json_detail

// Walks the contents of a JSON string (without its quotes) as the writer
// writes them: `plain(run)` for each run of bytes written as they are, and
// `escaped(raw, escape)` for each character or byte written as an escape.
template <JsonEscaping escaping, typename Plain, typename Escaped>
void forEachJsonStringRun(std::string_view text, Plain&& plain, Escaped&& escaped) {
  using namespace json_detail;
  using utf8::isC1Control;
  using utf8::sequenceLength;
  const PlainBytes& plainTable =
      escaping == JsonEscaping::TerminalSafe ? terminalPlainBytes : plainBytes;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  std::array<char, 6> scratch{};
  auto rawAt = [](const unsigned char* at, std::size_t length) {
    return std::string_view(reinterpret_cast<const char*>(at), length);
  };
  while (p < end) {
    const auto* run = p;
    while (p < end) {
      if (plainTable[*p]) {
        ++p;
        continue;
      }
      if (*p < 0x80) break;
      std::size_t length = sequenceLength(p, end);
      if (length == 0 || needsEscape<escaping>(p, length)) break;
      p += length;
    }
    if (p > run) plain(rawAt(run, static_cast<std::size_t>(p - run)));
    if (p == end) break;
    if (*p < 0x80) {
      escaped(rawAt(p, 1), asciiEscape(*p, scratch));
      ++p;
    } else if (sequenceLength(p, end) == 0) {
      escaped(rawAt(p, 1), std::string_view("\\ufffd"));
      ++p;
    } else if (isC1Control(p)) {
      // U+0080..U+009F: the second byte is the code.
      escaped(rawAt(p, 2), controlEscape(p[1], scratch));
      p += 2;
    } else {
      escaped(rawAt(p, 3), std::string_view(p[2] == 0xa8 ? "\\u2028" : "\\u2029"));
      p += 3;
    }
  }
}

}  // namespace pv
