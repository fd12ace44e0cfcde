#pragma once

// How a decoded document lies in memory, for the code that makes and reads
// it (the value views, the builder, the writer); json/README.md walks a
// small document through it word by word.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace pv::json_detail {

static_assert(std::endian::native == std::endian::little,
              "inline texts sit in the bytes after a word's tag byte");

// Every value is one word. Its low three bits, the form, tell how to read
// the rest: a value held in the word itself (null, a boolean, a text of up to
// 7 bytes, an integer of 8 to 16 digits), or the address of the block of a
// longer text, of an array or of an object. Blocks are aligned to 8 bytes, so
// an address leaves the form bits free. An array or object without elements
// or members has no block: its address is zero.
using Word = std::uint64_t;

inline constexpr Word formMask = 7;
inline constexpr Word immediateForm = 0;
inline constexpr Word stringBlockForm = 1;
inline constexpr Word numberBlockForm = 2;
inline constexpr Word arrayForm = 3;
inline constexpr Word objectForm = 4;

// A value held in the word has a tag byte: the form bits (zero), two bits of
// subkind and three of length; the value's bytes follow it in the word.
inline constexpr Word subkindShift = 3;
inline constexpr Word lengthShift = 5;
inline constexpr Word literalSubkind = 0;  // length 0 null, 1 false, 2 true
inline constexpr Word stringSubkind = 1;
inline constexpr Word numberTextSubkind = 2;
inline constexpr Word integerSubkind = 3;  // the integer in the upper 56 bits
inline constexpr Word nullWord = 0;
inline constexpr Word falseWord = Word{1} << lengthShift;
inline constexpr Word trueWord = Word{2} << lengthShift;
inline constexpr Word integerTag = integerSubkind << subkindShift;
inline constexpr std::size_t inlineCapacity = 7;

// The kind of value for each tag byte, in the order of JsonValue::Kind.
enum class KindCode : std::uint8_t { Null, Bool, Number, String, Array, Object };
constexpr KindCode kindOfTag(Word tag) {
  switch (tag & formMask) {
    case stringBlockForm:
      return KindCode::String;
    case numberBlockForm:
      return KindCode::Number;
    case arrayForm:
      return KindCode::Array;
    case objectForm:
      return KindCode::Object;
    default:
      break;
  }
  switch ((tag >> subkindShift) & 3) {
    case stringSubkind:
      return KindCode::String;
    case numberTextSubkind:
    case integerSubkind:
      return KindCode::Number;
    default:
      return tag == nullWord ? KindCode::Null : KindCode::Bool;
  }
}
inline constexpr std::array<KindCode, 256> kindCodes = [] {
  std::array<KindCode, 256> codes{};
  for (Word tag = 0; tag < 256; ++tag) codes[tag] = kindOfTag(tag);
  return codes;
}();

// A text of more than 7 bytes (or a number text that is no short integer):
// its size, then its bytes.
struct TextBlock {
  std::uint64_t size;
};

// An array: its size, then one word per element.
struct ArrayBlock {
  std::uint64_t size;
};

// The keys of objects, in ascending byte order: their count, the offset and
// size of each key's bytes, then the bytes. Objects with the same keys in the
// same order may point to one list.
struct KeyListBlock {
  struct Span {
    std::uint32_t offset;
    std::uint32_t size;
  };
  std::uint64_t count;
};

// An object: its key list, then one word per key, in the list's order.
struct ObjectBlock {
  const KeyListBlock* keys;
};

template <typename Block>
const Block* blockOf(Word word) {
  return reinterpret_cast<const Block*>(word & ~formMask);  // NOLINT(performance-no-int-to-ptr)
}

template <typename Block>
Word wordOf(const Block* block, Word form) {
  return reinterpret_cast<Word>(block) | form;
}

inline const Word* wordsOf(const ArrayBlock* block) {
  return reinterpret_cast<const Word*>(block + 1);
}
inline const Word* wordsOf(const ObjectBlock* block) {
  return reinterpret_cast<const Word*>(block + 1);
}
inline std::string_view textOf(const TextBlock* block) {
  return {reinterpret_cast<const char*>(block + 1), block->size};
}
inline const KeyListBlock::Span* spansOf(const KeyListBlock* keys) {
  return reinterpret_cast<const KeyListBlock::Span*>(keys + 1);
}
inline std::string_view keyOf(const KeyListBlock* keys, std::size_t index) {
  const KeyListBlock::Span span = spansOf(keys)[index];
  return {reinterpret_cast<const char*>(spansOf(keys) + keys->count) + span.offset, span.size};
}

// The bytes of each block for its contents.
constexpr std::size_t textBlockSize(std::size_t size) {
  return sizeof(TextBlock) + size;
}
constexpr std::size_t arrayBlockSize(std::size_t size) {
  return sizeof(ArrayBlock) + size * sizeof(Word);
}
constexpr std::size_t objectBlockSize(std::size_t count) {
  return sizeof(ObjectBlock) + count * sizeof(Word);
}
constexpr std::size_t keyListBlockSize(std::size_t count, std::size_t keyBytes) {
  return sizeof(KeyListBlock) + count * sizeof(KeyListBlock::Span) + keyBytes;
}

// The block a word points to, or null for a value held in the word or a
// container without elements or members.
inline const void* heldBlock(Word word) {
  if ((word & formMask) == immediateForm) return nullptr;
  return blockOf<void>(word);
}

}  // namespace pv::json_detail
