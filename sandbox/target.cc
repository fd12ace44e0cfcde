/*
 * Decodes percent escapes and splits raw query strings into pairs, giving up on a malformed escape
 * instead of passing it through.
 */
#include "target.h"

namespace pv::sandbox {

namespace {

// Returns -1 for anything that is not a hex digit, which percentDecode() takes as a malformed
// escape.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // Both digits must lie inside the text: for "%4", i + 2 is 2 and so is the size, so `high`
      // is -1 and text[i + 2] is not read.
      int high = i + 2 < text.size() ? hexDigit(text[i + 1]) : -1;
      int low = high >= 0 ? hexDigit(text[i + 2]) : -1;
      if (low < 0) return std::nullopt;
      // "%2F" gives 2 * 16 + 15 = 47, the byte for "/".
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += plusIsSpace && c == '+' ? ' ' : c;
    }
  }
  return out;
}

std::map<std::string, std::string> parseQuery(std::string_view query) {
  std::map<std::string, std::string> pairs;
  while (!query.empty()) {
    std::size_t ampersand = query.find('&');
    std::string_view pair = query.substr(0, ampersand);
    query = ampersand == std::string_view::npos ? std::string_view() : query.substr(ampersand + 1);
    std::size_t equals = pair.find('=');
    // Decoding comes after the split, so an escaped "&" or "=" stays part of its key or value.
    std::optional<std::string> key = percentDecode(pair.substr(0, equals), true);
    std::optional<std::string> value = percentDecode(
        equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1), true);
    // Empty keys are dropped too, as in "=x" or between two ampersands.
    if (key && value && !key->empty()) pairs[*key] = *value;
  }
  return pairs;
}

}  // namespace pv::sandbox
