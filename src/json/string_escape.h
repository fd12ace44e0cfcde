#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "core/ascii.h"
#include "core/utf8.h"
#include "json/writer.h"

namespace pv {

// The walk over a text that an escaping writes, one run at a time, shared by
// the JSON writer, terminal text and whoever must know what they write
// (redaction). An escaping is a policy:
//
//   struct Policy {
//     // Bytes below 0x80 written as they are (every byte of 0x80 or more
//     // is false here: its sequence is looked at whole).
//     static constexpr std::array<bool, 256> plain;
//     // Whether the valid sequence of `length` (2 to 4) bytes at `p` is escaped.
//     static bool escapes(const unsigned char* p, std::size_t length);
//     // The escapes of an ASCII byte that is not plain, of a byte that begins
//     // no valid sequence, and of an escaped sequence.
//     static std::string_view ascii(unsigned char c);
//     static std::string_view invalid(unsigned char c);
//     static std::string_view sequence(const unsigned char* p, std::size_t length);
//   };
//
// Every escape is a view of a constant, valid for the whole run.

namespace escape_detail {

// "\u00XX" for every code below 0xa0, in lower-case hex digits, six bytes each.
inline constexpr std::size_t uEscapeCodes = 0xa0;
inline constexpr std::array<char, 6 * uEscapeCodes> uEscapeBytes = [] {
  std::array<char, 6 * uEscapeCodes> bytes{};
  for (std::size_t code = 0; code < uEscapeCodes; ++code) {
    const char escape[6] = {
        '\\', 'u', '0', '0', ascii::lowerHexDigits[code >> 4], ascii::lowerHexDigits[code & 0xf]};
    for (std::size_t i = 0; i < 6; ++i) bytes[code * 6 + i] = escape[i];
  }
  return bytes;
}();

// "\xXX" for every byte, in lower-case hex digits, four bytes each.
inline constexpr std::size_t xEscapeCodes = 256;
inline constexpr std::array<char, 4 * xEscapeCodes> xEscapeBytes = [] {
  std::array<char, 4 * xEscapeCodes> bytes{};
  for (std::size_t code = 0; code < xEscapeCodes; ++code) {
    const char escape[4] = {'\\', 'x', ascii::lowerHexDigits[code >> 4],
                            ascii::lowerHexDigits[code & 0xf]};
    for (std::size_t i = 0; i < 4; ++i) bytes[code * 4 + i] = escape[i];
  }
  return bytes;
}();

}  // namespace escape_detail

// "\u00XX" for `code`, which is below 0xa0.
inline std::string_view uEscape(unsigned char code) {
  return {escape_detail::uEscapeBytes.data() + std::size_t{code} * 6, 6};
}

// "\xXX" for the byte `code`.
inline std::string_view xEscape(unsigned char code) {
  return {escape_detail::xEscapeBytes.data() + std::size_t{code} * 4, 4};
}

// Walks `text` as `Policy` writes it: `plain(run)` for each run of bytes
// written as they are, and `escaped(raw, escape)` for each character or byte
// written as an escape.
template <typename Policy, typename Plain, typename Escaped>
void forEachEscapeRun(std::string_view text, Plain&& plain, Escaped&& escaped) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  auto rawAt = [](const unsigned char* at, std::size_t length) {
    return std::string_view(reinterpret_cast<const char*>(at), length);
  };
  while (p < end) {
    // The longest run that needs no escape goes in one piece.
    const auto* run = p;
    while (p < end) {
      if (Policy::plain[*p]) {
        ++p;
        continue;
      }
      if (*p < 0x80) break;
      std::size_t length = utf8::sequenceLength(p, end);
      if (length == 0 || Policy::escapes(p, length)) break;
      p += length;
    }
    if (p > run) plain(rawAt(run, static_cast<std::size_t>(p - run)));
    if (p == end) break;
    if (*p < 0x80) {
      escaped(rawAt(p, 1), Policy::ascii(*p));
      ++p;
      continue;
    }
    std::size_t length = utf8::sequenceLength(p, end);
    if (length == 0) {
      escaped(rawAt(p, 1), Policy::invalid(*p));
      ++p;
    } else {
      escaped(rawAt(p, length), Policy::sequence(p, length));
      p += length;
    }
  }
}

// The contents of a JSON string (without its quotes) as the writer writes
// them with `escaping`.
template <JsonEscaping escaping>
struct JsonStringPolicy {
  static constexpr std::array<bool, 256> plain = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 0x80; ++c) table[c] = ascii::isPrintable(static_cast<char>(c));
    // A terminal acts on DEL.
    table[0x7f] = escaping == JsonEscaping::Standard;
    for (unsigned char c : {'"', '\\', '<', '>', '&'}) table[c] = false;
    return table;
  }();

  static bool escapes(const unsigned char* p, std::size_t length) {
    if (escaping == JsonEscaping::TerminalSafe && length == 2) return utf8::isC1Control(p);
    return length == 3 && p[0] == 0xe2 && p[1] == 0x80 && (p[2] == 0xa8 || p[2] == 0xa9);
  }

  static std::string_view ascii(unsigned char c) {
    if (c == '"') return "\\\"";
    if (c == '\\') return "\\\\";
    switch (c) {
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
    return uEscape(c);
  }

  static std::string_view invalid(unsigned char /*c*/) { return "\\ufffd"; }

  static std::string_view sequence(const unsigned char* p, std::size_t length) {
    // U+0080..U+009F: the second byte is the code.
    if (length == 2) return uEscape(p[1]);
    return p[2] == 0xa8 ? "\\u2028" : "\\u2029";
  }
};

}  // namespace pv
