#pragma once

// The blocks that JSON values point to, for the code that builds and frees
// them (value.cc, document_builder.cc); users of values never see them.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "json/value.h"

namespace pv::json_detail {

// A text of more than 7 bytes: a count of the values that hold it, its size
// and its bytes. Texts are never changed in place, so equal texts of one
// document may share a block. A size too large for 32 bits follows the head
// as 64 bits.
struct TextBlock {
  std::uint32_t references;
  std::uint32_t size;
};
inline constexpr std::uint32_t sizeFollows = 0xffffffff;

// The bytes before the text in a block for a text of `size` bytes.
constexpr std::size_t textHeadSize(std::size_t size) {
  return size >= sizeFollows ? sizeof(TextBlock) + sizeof(std::uint64_t) : sizeof(TextBlock);
}

// The elements of an array: `size` values in use out of `capacity`, the rest
// null.
struct ArrayBlock {
  std::uint32_t references;
  std::uint32_t size;
  std::uint32_t capacity;
  std::uint32_t unused;
};

// The values of an object, one for each key of `shape` in its order, then
// null values up to `capacity`.
struct ObjectBlock {
  std::uint32_t references;
  std::uint32_t capacity;
  Shape* shape;
};

// A key list: the sorted keys of the objects that point to it, each as the
// offset and size of its bytes after the spans.
struct Shape {
  struct KeySpan {
    std::uint32_t offset;
    std::uint32_t size;
  };
  std::uint32_t references;
  std::uint32_t count;
};

struct Access {
  static std::uint64_t bits(const JsonValue& value) { return value.bits(); }
  static std::uint64_t& bits(JsonArray& array) { return array.bits_; }
  static std::uint64_t& bits(JsonObject& object) { return object.bits_; }
  // Takes over the null value `value` as `bits`.
  static void become(JsonValue& value, std::uint64_t bits) { value.become(bits); }
  // What `value` holds, leaving it null.
  static std::uint64_t surrender(JsonValue& value) { return value.surrender(); }
  static JsonValue fromBits(std::uint64_t bits) { return JsonValue::fromBits(bits); }
};

template <typename Block>
Block* blockOf(std::uint64_t bits) {
  return reinterpret_cast<Block*>(bits & ~formMask);  // NOLINT(performance-no-int-to-ptr)
}

template <typename Block>
std::uint64_t bitsOf(const Block* block, std::uint64_t form) {
  return reinterpret_cast<std::uint64_t>(block) | form;
}

// A block for `text`, held once, from the lasting chunks when `lasting`.
TextBlock* newTextBlock(std::string_view text, bool lasting);
std::string_view textOf(const TextBlock* block);
void releaseText(TextBlock* block) noexcept;

// An array block with room for `capacity` values, all null, held once.
ArrayBlock* newArrayBlock(std::size_t capacity);
// An object block for the keys of `shape`, whose reference it takes over, with
// room for `capacity` values, all null, held once.
ObjectBlock* newObjectBlock(Shape* shape, std::size_t capacity);
inline JsonValue* valuesOf(ArrayBlock* block) {
  return reinterpret_cast<JsonValue*>(block + 1);
}
inline JsonValue* valuesOf(ObjectBlock* block) {
  return reinterpret_cast<JsonValue*>(block + 1);
}

// A key list of `keys`, which must be in ascending byte order and distinct,
// held once.
Shape* newShape(const std::string_view* keys, std::size_t count);
void retainShape(Shape* shape) noexcept;
void releaseShape(Shape* shape) noexcept;

// A copy of `bits` that shares nothing with it.
std::uint64_t copyOfBits(std::uint64_t bits);

}  // namespace pv::json_detail
