#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/io.h"
#include "core/result.h"
#include "json/document.h"
#include "json/reader.h"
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
// The values may be of different documents. Walks with an explicit stack so
// that deep documents do not exhaust it.
inline bool sameValue(JsonValue left, JsonValue right) {
  std::vector<std::pair<JsonValue, JsonValue>> pending{{left, right}};
  while (!pending.empty()) {
    auto [a, b] = pending.back();
    pending.pop_back();
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
      case JsonValue::Kind::Null:
        break;
      case JsonValue::Kind::Bool:
        if (a.asBool() != b.asBool()) return false;
        break;
      case JsonValue::Kind::Number:
        if (a.numberText() != b.numberText()) return false;
        break;
      case JsonValue::Kind::String:
        if (a.asString() != b.asString()) return false;
        break;
      case JsonValue::Kind::Array: {
        const JsonArray x = a.asArray();
        const JsonArray y = b.asArray();
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i) pending.emplace_back(x[i], y[i]);
        break;
      }
      case JsonValue::Kind::Object: {
        const JsonObject x = a.asObject();
        const JsonObject y = b.asObject();
        if (x.size() != y.size()) return false;
        auto i = x.begin();
        auto j = y.begin();
        for (; i != x.end(); ++i, ++j) {
          const JsonObject::Member mine = *i;
          const JsonObject::Member theirs = *j;
          if (mine.key != theirs.key) return false;
          pending.emplace_back(mine.value, theirs.value);
        }
        break;
      }
    }
  }
  return true;
}

// Calls `visit` with every object key, string and number text in `value`.
template <typename Visit>
void forEachText(JsonValue value, Visit visit) {
  std::vector<JsonValue> pending{value};
  while (!pending.empty()) {
    const JsonValue current = pending.back();
    pending.pop_back();
    if (current.isString()) {
      visit(current.asString());
    } else if (current.isNumber()) {
      visit(current.numberText().view());
    } else if (current.isArray()) {
      for (JsonValue element : current.asArray()) pending.push_back(element);
    } else if (current.isObject()) {
      for (JsonObject::Member member : current.asObject()) {
        visit(member.key);
        pending.push_back(member.value);
      }
    }
  }
}

// The length (1 to 4) of the well-formed UTF-8 sequence that begins at `at`
// in `text`, or 0 when none does: overlong forms, surrogates, values above
// U+10FFFF and sequences cut by the end of the text are not well formed.
inline std::size_t utf8Length(std::string_view text, std::size_t at) {
  unsigned char lead = static_cast<unsigned char>(text[at]);
  std::size_t length;
  unsigned int low = 0x80, high = 0xbf;
  if (lead < 0x80) {
    return 1;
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
    return 0;
  }
  if (text.size() - at < length) return 0;
  unsigned char second = static_cast<unsigned char>(text[at + 1]);
  if (second < low || second > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    unsigned char next = static_cast<unsigned char>(text[at + k]);
    if (next < 0x80 || next > 0xbf) return 0;
  }
  return length;
}

// The code point of the well-formed sequence of `length` bytes at `at`.
inline std::uint32_t codePointAt(std::string_view text, std::size_t at, std::size_t length) {
  auto byte = [&](std::size_t k) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(text[at + k]));
  };
  if (length == 1) return byte(0);
  std::uint32_t code = byte(0) & (0x7f >> length);
  for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (byte(k) & 0x3f);
  return code;
}

// Whether `text` is well-formed UTF-8.
inline bool isValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t length = utf8Length(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

// How a target reads JSON: the size of the reader's buffer, and of the pieces
// in which the source hands out the input. Tokens longer than the buffer are
// read piece by piece, so no shape may change what is read.
struct ReadShape {
  std::size_t bufferSize;
  std::size_t chunk;
};

// The shape that one byte of the input picks. Its low four bits give the
// buffer size: below the reader's minimum (which raises it), the minimum and
// a few bytes more, sizes around powers of two, and the default. Its high
// four bits give the piece size, from one byte to the whole input.
inline ReadShape readShapeFor(std::uint8_t choice) {
  constexpr std::size_t least = JsonReader::kMinimumBufferSize;
  constexpr std::size_t full = JsonReader::kDefaultBufferSize;
  constexpr std::size_t whole = std::numeric_limits<std::size_t>::max();
  static constexpr std::size_t buffers[16] = {0,  least, 7,  8,  9,    10,   11,       13,
                                              16, 17,    31, 64, 1000, 4096, full - 1, full};
  static constexpr std::size_t chunks[16] = {1,  2,  3,  4,  5,    6,    7,     8,
                                             11, 16, 17, 64, 1000, 4096, 65536, whole};
  return {buffers[choice & 15], chunks[choice >> 4]};
}

// The shape of the program's own reads: the default buffer, the input whole.
inline constexpr ReadShape defaultShape = {JsonReader::kDefaultBufferSize,
                                           std::numeric_limits<std::size_t>::max()};

// What parseJson does, exactly one value and nothing after it but white
// space, through a reader of the given shape.
inline Result<JsonDocument> parseShaped(std::string_view text, ReadShape shape) {
  StringSource source{std::string(text), shape.chunk};
  JsonReader reader(source, shape.bufferSize);
  Result<std::optional<JsonDocument>> document = reader.next();
  if (!document) return document.error();
  if (!document->has_value()) return Error("no value");
  Result<std::optional<JsonDocument>> rest = reader.next();
  if (!rest) return rest.error();
  if (rest->has_value()) return Error("more than one value");
  return std::move(**document);
}

}  // namespace pv::fuzz
