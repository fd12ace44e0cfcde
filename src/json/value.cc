#include "json/value.h"

#include <charconv>

namespace pv {

using namespace json_detail;

static_assert(static_cast<int>(KindCode::Null) == static_cast<int>(JsonValue::Kind::Null) &&
                  static_cast<int>(KindCode::Bool) == static_cast<int>(JsonValue::Kind::Bool) &&
                  static_cast<int>(KindCode::Number) == static_cast<int>(JsonValue::Kind::Number) &&
                  static_cast<int>(KindCode::String) == static_cast<int>(JsonValue::Kind::String) &&
                  static_cast<int>(KindCode::Array) == static_cast<int>(JsonValue::Kind::Array) &&
                  static_cast<int>(KindCode::Object) == static_cast<int>(JsonValue::Kind::Object),
              "the kind codes follow JsonValue::Kind");

JsonText JsonValue::numberText() const {
  assert(isNumber());
  if ((*word_ & 0xff) != integerTag) return JsonText(text());
  JsonText text;
  // The integer sits in the upper 56 bits; the shift keeps its sign.
  auto value = static_cast<std::int64_t>(*word_) >> 8;
  auto [end, error] = std::to_chars(text.digits_, text.digits_ + sizeof text.digits_, value);
  (void)error;  // 17 characters at most: there is always room
  text.digitCount_ = static_cast<std::uint8_t>(end - text.digits_);
  return text;
}

std::string_view JsonValue::text() const {
  if ((*word_ & formMask) != immediateForm) return textOf(blockOf<TextBlock>(*word_));
  // The text's bytes follow the tag byte in the word, in the document.
  return {reinterpret_cast<const char*>(word_) + 1,
          static_cast<std::size_t>((*word_ >> lengthShift) & 7)};
}

std::optional<JsonValue> JsonObject::find(std::string_view key) const {
  if (block_ == nullptr) return std::nullopt;
  const KeyListBlock* keys = block_->keys;
  const std::size_t count = keys->count;
  std::size_t index = count;
  // Most objects have a handful of keys, which a plain scan finds fastest.
  if (count <= 8) {
    for (std::size_t i = 0; i < count; ++i) {
      if (keyOf(keys, i) == key) {
        index = i;
        break;
      }
    }
  } else {
    std::size_t low = 0;
    std::size_t high = count;
    while (low < high) {
      std::size_t middle = low + (high - low) / 2;
      if (keyOf(keys, middle) < key) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    if (low < count && keyOf(keys, low) == key) index = low;
  }
  if (index == count) return std::nullopt;
  return JsonValue(wordsOf(block_) + index);
}

}  // namespace pv
