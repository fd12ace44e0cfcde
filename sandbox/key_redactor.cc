/*
 * Replaces an API key in text by a fixed mark, whether it stands there as it is or escaped for a
 * URL. The constructor prepares the three spellings once; redact() then tries them at each
 * position that is not already part of a match.
 */
#include "key_redactor.h"

#include <cctype>

namespace pv::sandbox {

namespace {

bool isUnreserved(unsigned char c) {
  return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

// Works on bytes, so "ü" in UTF-8 becomes "%C3%BC". With `plusForSpace` a space becomes "+", and a
// real "+" must then be escaped as "%2B" to stay distinct.
std::string escaped(std::string_view text, std::string_view alsoKept, bool plusForSpace) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x80 && (isUnreserved(byte) || alsoKept.find(c) != std::string_view::npos)) {
      out += c;
    } else if (plusForSpace && c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[byte >> 4];
      out += hex[byte & 0xF];
    }
  }
  return out;
}

bool sameByte(char pattern, char text, bool hexDigit) {
  if (!hexDigit) return pattern == text;
  return std::toupper(static_cast<unsigned char>(pattern)) ==
         std::toupper(static_cast<unsigned char>(text));
}

}  // namespace

std::string formEscaped(std::string_view text) {
  return escaped(text, "", true);
}

std::string pathSegmentEscaped(std::string_view text) {
  return escaped(text, "$&+:=@", false);
}

// The plain key must stay first: matchAt compares that entry exactly and the others with some
// tolerance for letter case.
KeyRedactor::KeyRedactor(std::string_view key)
    : patterns_{std::string(key), formEscaped(key), pathSegmentEscaped(key)} {}

std::size_t KeyRedactor::matchAt(std::string_view text) const {
  for (const std::string& pattern : patterns_) {
    // An empty pattern would match everywhere with length 0; an empty key thus leaves text
    // unchanged.
    if (pattern.empty() || pattern.size() > text.size()) continue;
    std::size_t i = 0;
    // The two digits after a "%" of an escaped form match in either case;
    // the key's own "%" bytes were escaped, so every "%" here begins one.
    std::size_t hexLeft = 0;
    for (; i < pattern.size(); ++i) {
      bool hexDigit = hexLeft > 0;
      if (!sameByte(pattern[i], text[i], hexDigit && &pattern != &patterns_[0])) break;
      // For "%2B" the count is 2 after "%", 1 after "2" and 0 after "B", so just those two digits
      // ignore case.
      hexLeft = pattern[i] == '%' ? 2 : (hexLeft > 0 ? hexLeft - 1 : 0);
    }
    if (i == pattern.size()) return i;
  }
  return 0;
}

std::string KeyRedactor::redact(std::string_view text) const {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    if (std::size_t length = matchAt(text.substr(at))) {
      out += "[REDACTED]";
      // The search goes on behind the match, so two keys in a row give two marks.
      at += length;
    } else {
      out += text[at++];
    }
  }
  return out;
}

}  // namespace pv::sandbox
