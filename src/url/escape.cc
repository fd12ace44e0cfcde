/*
 * Percent-escapes and decodes URL text byte by byte, whatever its character encoding. The escaping
 * functions share one loop, escapeBytes, and differ in the predicate that picks the bytes to keep.
 * Decoding and validation both rest on isEscapeAt, so percentDecode succeeds exactly when
 * hasWellFormedEscapes is true.
 */
#include "url/escape.h"

#include <algorithm>

#include "core/ascii.h"

namespace pv {

namespace {

bool isOneOf(unsigned char c, std::string_view set) {
  return c != 0 && set.find(static_cast<char>(c)) != std::string_view::npos;
}

bool isUnreserved(unsigned char c) {
  return ascii::isUrlUnreserved(static_cast<char>(c));
}

// Keeps "%" itself, so escapeRawPath turns "/a%2Fb c" into "/a%2Fb%20c" and not "/a%252Fb%20c". A
// stray "%" passes too, which is why isValidEscapedPath also calls hasWellFormedEscapes.
bool isEscapedPathByte(unsigned char c) {
  return isUnreserved(c) || isOneOf(c, "!$&'()*+,;=:@/[]%");
}

bool isEscapeAt(std::string_view text, std::size_t i) {
  // The length test comes first and stops reads past the end: for "%4" at i = 0, 2 < 2 is false.
  return i + 2 < text.size() && text[i] == '%' && ascii::hexDigitValue(text[i + 1]) >= 0 &&
         ascii::hexDigitValue(text[i + 2]) >= 0;
}

// Escapes every byte for which `keep` is false as "%" and two upper-case hex digits.
template <typename Keep>
std::string escapeBytes(std::string_view text, Keep keep) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    // A negative char would give a negative table index; as unsigned, 0xC3 indexes 12 and 3,
    // giving "%C3".
    const auto byte = static_cast<unsigned char>(c);
    if (keep(byte)) {
      escaped.push_back(c);
    } else {
      escaped.push_back('%');
      escaped.push_back(ascii::upperHexDigits[byte >> 4]);
      escaped.push_back(ascii::upperHexDigits[byte & 0x0F]);
    }
  }
  return escaped;
}

}  // namespace

std::string escapePathSegment(std::string_view text) {
  return escapeBytes(text, [](unsigned char c) { return isUnreserved(c) || isOneOf(c, "$&+:=@"); });
}

std::string escapePath(std::string_view text) {
  return escapeBytes(text,
                     [](unsigned char c) { return isUnreserved(c) || isOneOf(c, "$&+,/:;=@"); });
}

std::string escapeForm(std::string_view text) {
  std::string escaped =
      escapeBytes(text, [](unsigned char c) { return isUnreserved(c) || c == ' '; });
  // A literal "+" is already "%2B" by now, so "a+b c" becomes "a%2Bb+c" and the two stay distinct.
  std::replace(escaped.begin(), escaped.end(), ' ', '+');
  return escaped;
}

std::string escapeFragment(std::string_view text) {
  return escapeBytes(
      text, [](unsigned char c) { return isUnreserved(c) || isOneOf(c, "!$&'()*+,;=:@/?"); });
}

bool hasWellFormedEscapes(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (!isEscapeAt(text, i)) return false;
    i += 2;
  }
  return true;
}

Result<std::string> percentDecode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded.push_back(text[i]);
      continue;
    }
    if (!isEscapeAt(text, i)) return Error("malformed percent-escape");
    decoded.push_back(static_cast<char>(ascii::hexDigitValue(text[i + 1]) * 16 +
                                        ascii::hexDigitValue(text[i + 2])));
    // Skipping the digits decodes once: "%2525" gives "%25", not "%".
    i += 2;
  }
  return decoded;
}

bool isValidEscapedPath(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return isEscapedPathByte(static_cast<unsigned char>(c)); }) &&
         hasWellFormedEscapes(text);
}

std::string escapeRawPath(std::string_view rawPath) {
  return escapeBytes(rawPath, isEscapedPathByte);
}

}  // namespace pv
