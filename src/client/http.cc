/*
 * Keeps headers in the order they were added and matches names without regard to ASCII case; add()
 * lets a name repeat, while set() first removes every header of that name.
 */
#include "client/http.h"

#include <algorithm>

namespace pv {

namespace {

// Folds A to Z by hand, so the locale has no say; names of different length never match.
bool sameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

}  // namespace

// The first match wins; an absent header looks like an empty one, which has() tells apart.
std::string HttpHeaders::get(std::string_view name) const {
  for (const HttpHeader& header : headers_) {
    if (sameName(header.name, name)) return header.value;
  }
  return {};
}

bool HttpHeaders::has(std::string_view name) const {
  return std::any_of(headers_.begin(), headers_.end(),
                     [&](const HttpHeader& header) { return sameName(header.name, name); });
}

void HttpHeaders::set(std::string name, std::string value) {
  std::erase_if(headers_, [&](const HttpHeader& header) { return sameName(header.name, name); });
  add(std::move(name), std::move(value));
}

void HttpHeaders::add(std::string name, std::string value) {
  headers_.push_back(HttpHeader{std::move(name), std::move(value)});
}

}  // namespace pv
