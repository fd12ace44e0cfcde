#pragma once

// The byte-level rules of JSON tokens that the reader applies: white space,
// the bytes a string takes as they are, \u escapes and the number grammar.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/ascii.h"

namespace pv::json_detail {

// JSON white space.
inline bool isSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
inline bool isDigit(unsigned char c) {
  return ascii::isDigit(static_cast<char>(c));
}

// String content bytes that stand for themselves: printable ASCII other than
// the quotation mark and the backslash.
inline constexpr std::array<bool, 256> plainStringBytes = [] {
  std::array<bool, 256> plain{};
  for (int c = 0; c < 0x80; ++c) plain[c] = ascii::isPrintable(static_cast<char>(c));
  plain[0x7f] = true;
  plain['"'] = false;
  plain['\\'] = false;
  return plain;
}();

// The code unit of the four hexadecimal digits at `p`, or -1.
inline int hexCodeUnit(const unsigned char* p) {
  int unit = 0;
  for (int i = 0; i < 4; ++i) {
    int digit = ascii::hexDigitValue(static_cast<char>(p[i]));
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

inline bool isHighSurrogate(int unit) {
  return unit >= 0xd800 && unit <= 0xdbff;
}
inline bool isLowSurrogate(int unit) {
  return unit >= 0xdc00 && unit <= 0xdfff;
}

// Appends the UTF-8 encoding of the code point `code`.
inline void appendUtf8(std::string& out, std::uint32_t code) {
  char bytes[4];
  std::size_t length;
  if (code < 0x80) {
    bytes[0] = static_cast<char>(code);
    length = 1;
  } else if (code < 0x800) {
    bytes[0] = static_cast<char>(0xc0 | (code >> 6));
    bytes[1] = static_cast<char>(0x80 | (code & 0x3f));
    length = 2;
  } else if (code < 0x10000) {
    bytes[0] = static_cast<char>(0xe0 | (code >> 12));
    bytes[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3f));
    bytes[2] = static_cast<char>(0x80 | (code & 0x3f));
    length = 3;
  } else {
    bytes[0] = static_cast<char>(0xf0 | (code >> 18));
    bytes[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3f));
    bytes[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3f));
    bytes[3] = static_cast<char>(0x80 | (code & 0x3f));
    length = 4;
  }
  out.append(bytes, length);
}

// Where a number stands in the JSON number grammar after the bytes read so far.
enum class NumberState {
  Start,
  Minus,
  Zero,
  Integer,
  Point,
  Fraction,
  Exponent,
  ExponentSign,
  ExponentDigits,
  End
};

// The state after `c`; End when `c` is not part of the number.
inline NumberState advanceNumber(NumberState state, unsigned char c) {
  using S = NumberState;
  bool digit = isDigit(c);
  bool exponent = c == 'e' || c == 'E';
  switch (state) {
    case S::Start:
      if (c == '-') return S::Minus;
      [[fallthrough]];
    case S::Minus:
      if (c == '0') return S::Zero;
      return digit ? S::Integer : S::End;
    case S::Zero:
      if (c == '.') return S::Point;
      return exponent ? S::Exponent : S::End;
    case S::Integer:
      if (digit) return S::Integer;
      if (c == '.') return S::Point;
      return exponent ? S::Exponent : S::End;
    case S::Point:
    case S::Fraction:
      if (digit) return S::Fraction;
      return exponent && state == S::Fraction ? S::Exponent : S::End;
    case S::Exponent:
      if (c == '+' || c == '-') return S::ExponentSign;
      [[fallthrough]];
    case S::ExponentSign:
    case S::ExponentDigits:
      return digit ? S::ExponentDigits : S::End;
    case S::End:
      break;
  }
  return S::End;
}

// Whether the number may end in `state`.
inline bool isCompleteNumber(NumberState state) {
  using S = NumberState;
  return state == S::Zero || state == S::Integer || state == S::Fraction ||
         state == S::ExponentDigits;
}

}  // namespace pv::json_detail
