#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace pv::fuzz {

// Stops the run with `what` when `condition` is false; libFuzzer records the
// input as a crash.
inline void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

// The fuzzer's bytes as text.
inline std::string_view asText(const uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// `text` cut at every NUL byte; an empty text gives no pieces.
inline std::vector<std::string> splitOnNul(std::string_view text) {
  std::vector<std::string> pieces;
  if (text.empty()) return pieces;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find('\0', start);
    pieces.emplace_back(text.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return pieces;
}

// Whether two decoded values are the same tree: same kinds, same number texts
// and strings, arrays equal element by element, objects equal member by member.
// Walks with an explicit stack so that deep documents do not exhaust it.
inline bool sameValue(const JsonValue& left, const JsonValue& right) {
  std::vector<std::pair<const JsonValue*, const JsonValue*>> pending{{&left, &right}};
  while (!pending.empty()) {
    auto [a, b] = pending.back();
    pending.pop_back();
    if (a->kind() != b->kind()) return false;
    switch (a->kind()) {
      case JsonValue::Kind::Null:
        break;
      case JsonValue::Kind::Bool:
        if (a->asBool() != b->asBool()) return false;
        break;
      case JsonValue::Kind::Number:
        if (a->numberText() != b->numberText()) return false;
        break;
      case JsonValue::Kind::String:
        if (a->asString() != b->asString()) return false;
        break;
      case JsonValue::Kind::Array: {
        const JsonArray& x = a->asArray();
        const JsonArray& y = b->asArray();
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i) pending.emplace_back(&x[i], &y[i]);
        break;
      }
      case JsonValue::Kind::Object: {
        const JsonObject& x = a->asObject();
        const JsonObject& y = b->asObject();
        if (x.size() != y.size()) return false;
        auto i = x.begin();
        auto j = y.begin();
        for (; i != x.end(); ++i, ++j) {
          if (i->key != j->key) return false;
          pending.emplace_back(&i->value, &j->value);
        }
        break;
      }
    }
  }
  return true;
}

// Calls `visit` with every object key, string and number text in `value`.
template <typename Visit>
void forEachText(const JsonValue& value, Visit visit) {
  std::vector<const JsonValue*> pending{&value};
  while (!pending.empty()) {
    const JsonValue* current = pending.back();
    pending.pop_back();
    if (current->isString()) {
      visit(current->asString());
    } else if (current->isNumber()) {
      visit(current->numberText().view());
    } else if (const JsonArray* array = current->ifArray()) {
      for (const JsonValue& element : *array) pending.push_back(&element);
    } else if (const JsonObject* object = current->ifObject()) {
      for (const auto& member : *object) {
        visit(member.key);
        pending.push_back(&member.value);
      }
    }
  }
}

// Whether `text` is well-formed UTF-8: no overlong forms, surrogates or
// values above U+10FFFF.
inline bool isValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    std::size_t length;
    unsigned int low = 0x80, high = 0xbf;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xc2 && lead <= 0xdf) {
      length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
      length = 3;
      if (lead == 0xe0) low = 0xa0;
      if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
      length = 4;
      if (lead == 0xf0) low = 0x90;
      if (lead == 0xf4) high = 0x8f;
    } else {
      return false;
    }
    if (text.size() - i < length) return false;
    unsigned char second = static_cast<unsigned char>(text[i + 1]);
    if (second < low || second > high) return false;
    for (std::size_t k = 2; k < length; ++k) {
      unsigned char next = static_cast<unsigned char>(text[i + k]);
      if (next < 0x80 || next > 0xbf) return false;
    }
    i += length;
  }
  return true;
}

}  // namespace pv::fuzz
