#pragma once

#include <algorithm>
#include <string>
#include <string_view>

// Byte-wise ASCII helpers for protocol and syntax text (header names, schemes,
// proxy lists, escapes, JSON), where digits, case and white space are defined
// by ASCII alone and never by the locale or Unicode.
namespace pv::ascii {

constexpr bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

constexpr bool isAlpha(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

constexpr bool isAlphanumeric(char c) {
  return isAlpha(c) || isDigit(c);
}

constexpr bool isHexDigit(char c) {
  return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The C0 controls and DEL.
constexpr bool isControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7f;
}

// From space to tilde: the bytes that show as themselves.
constexpr bool isPrintable(char c) {
  return c >= 0x20 && c < 0x7f;
}

// Letters, digits and "-._~": the bytes that URLs never escape.
constexpr bool isUrlUnreserved(char c) {
  return isAlphanumeric(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

// The digits of hexadecimal escapes, by value: URLs write them in upper case,
// JSON and terminal escapes in lower case.
inline constexpr char upperHexDigits[] = "0123456789ABCDEF";
inline constexpr char lowerHexDigits[] = "0123456789abcdef";

// The value of the hexadecimal digit `c`, or -1 when `c` is none.
constexpr int hexDigitValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr char toLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string toLower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return toLower(c); });
  return lower;
}

constexpr bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return toLower(x) == toLower(y); });
}

// `text` without spaces and tabs at either end: HTTP's optional white space.
constexpr std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace pv::ascii
