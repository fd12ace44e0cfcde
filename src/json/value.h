#pragma once

#include <atomic>
#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/blocks.h"

namespace pv {

class JsonValue;
class JsonObject;

using JsonArray = std::vector<JsonValue, BlockAllocator<JsonValue>>;

// A decoded JSON value in 16 bytes: documents of hundreds of megabytes hold
// millions of them. Texts of up to 15 bytes sit in the value itself, longer
// ones in one exact-size block; numbers are kept as their literal text and
// never converted. A copy is a document of its own; only `share` makes two
// values that see the same array or object.
class alignas(8) JsonValue {
 public:
  enum class Kind : std::uint8_t { Null, Bool, Number, String, Array, Object };

  JsonValue() noexcept = default;  // null
  // Copies nested arrays and objects too, one after another rather than
  // recursively, so that the deepest documents cannot exhaust the stack.
  JsonValue(const JsonValue& other);
  JsonValue(JsonValue&& other) noexcept { steal(other); }
  // Assignment lets go of the old value the way the destructor does.
  JsonValue& operator=(JsonValue&& other) noexcept {
    if (this != &other) {
      JsonValue old(std::move(*this));
      steal(other);
    }
    return *this;
  }
  JsonValue& operator=(const JsonValue& other) { return *this = JsonValue(other); }
  // Lets go of nested arrays and objects one after another rather than
  // recursively, so that the deepest documents cannot exhaust the stack.
  ~JsonValue() {
    if (heldElsewhere()) release();
  }

  static JsonValue boolean(bool value) {
    JsonValue made;
    made.tag_ = static_cast<std::uint8_t>(Kind::Bool);
    made.bytes_[0] = value ? 1 : 0;
    return made;
  }
  static JsonValue number(std::string_view text) { return JsonValue(Kind::Number, text); }
  static JsonValue string(std::string_view text) { return JsonValue(Kind::String, text); }
  static JsonValue array(JsonArray items = {});
  static JsonValue object(JsonObject members);

  // A second value for this value's array or object, not a copy: a change
  // made through either shows in both. Other kinds are copied. Sharing needs
  // a value that may be changed, since the result can change it.
  JsonValue share();

  Kind kind() const { return static_cast<Kind>(tag_ & kindBits); }
  bool isNull() const { return kind() == Kind::Null; }
  bool isBool() const { return kind() == Kind::Bool; }
  bool isNumber() const { return kind() == Kind::Number; }
  bool isString() const { return kind() == Kind::String; }
  bool isArray() const { return kind() == Kind::Array; }
  bool isObject() const { return kind() == Kind::Object; }

  // Accessors for the value of the matching kind; calling one for another kind
  // is a programming error.
  bool asBool() const { return bytes_[0] != 0; }
  std::string_view numberText() const { return text(); }
  std::string_view asString() const { return text(); }
  const JsonArray& asArray() const;
  JsonArray& asArray();
  const JsonObject& asObject() const;
  JsonObject& asObject();

  // The array or object, or null when the value is of another kind.
  const JsonArray* ifArray() const { return isArray() ? &asArray() : nullptr; }
  JsonArray* ifArray() { return isArray() ? &asArray() : nullptr; }
  const JsonObject* ifObject() const { return isObject() ? &asObject() : nullptr; }
  JsonObject* ifObject() { return isObject() ? &asObject() : nullptr; }

 private:
  struct ArrayBox;
  struct ObjectBox;
  // The common head of ArrayBox and ObjectBox: how many values refer to it.
  struct Box {
    std::atomic<std::size_t> references{1};
  };

  // The parts of tag_: the kind; whether the text or container lives in a
  // block that `pointer()` names; and the length of an inline text.
  static constexpr std::uint8_t kindBits = 0x07;
  static constexpr std::uint8_t elsewhereBit = 0x08;
  static constexpr int inlineSizeShift = 4;
  static constexpr std::size_t inlineCapacity = 15;
  // Where in bytes_ the block pointer sits: the value's last eight bytes.
  static constexpr std::size_t pointerOffset = 7;

  JsonValue(Kind kind, std::string_view text);
  // A value of `kind` holding `box`, whose reference it takes over.
  static JsonValue holding(Kind kind, Box* box);

  void* pointer() const {
    void* p;
    std::memcpy(&p, bytes_ + pointerOffset, sizeof p);
    return p;
  }
  bool heldElsewhere() const { return (tag_ & elsewhereBit) != 0; }
  void setPointer(void* p) {
    tag_ = static_cast<std::uint8_t>((tag_ & kindBits) | elsewhereBit);
    std::memcpy(bytes_ + pointerOffset, &p, sizeof p);
  }
  Box* box() const { return static_cast<Box*>(pointer()); }
  std::string_view text() const {
    if (!heldElsewhere()) return std::string_view(bytes_, tag_ >> inlineSizeShift);
    const char* block = static_cast<const char*>(pointer());
    std::size_t length;
    std::memcpy(&length, block, sizeof length);
    return std::string_view(block + sizeof length, length);
  }
  void steal(JsonValue& other) noexcept {
    copyBits(other);
    other.tag_ = 0;
  }
  // Copies the representation as it is, pointer included.
  void copyBits(const JsonValue& other) noexcept {
    tag_ = other.tag_;
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
  }
  // Makes this null value a copy of the array or object `source`.
  void copyContainer(const JsonValue& source);
  // Frees what this value holds elsewhere; leaves it null.
  void release() noexcept;
  // Takes a nested container out of this value, leaving null behind, and
  // returns its box when this value held the last reference to it.
  Box* detachContainer() noexcept;
  static void destroyBox(Box* box, Kind kind) noexcept;

  std::uint8_t tag_ = 0;  // null
  char bytes_[inlineCapacity] = {};
};

static_assert(sizeof(JsonValue) == 16);

// The key of an object member, held like a JSON text: keys of up to 15 bytes,
// which are nearly all of them, take no block of their own.
class JsonKey {
 public:
  JsonKey() = default;
  // NOLINTBEGIN(google-explicit-constructor): keys are written as texts.
  JsonKey(std::string_view text) : text_(JsonValue::string(text)) {}
  JsonKey(const std::string& text) : JsonKey(std::string_view(text)) {}
  JsonKey(const char* text) : JsonKey(std::string_view(text)) {}
  // NOLINTEND(google-explicit-constructor)

  std::string_view view() const { return text_.asString(); }

  friend bool operator==(const JsonKey& a, const JsonKey& b) { return a.view() == b.view(); }
  friend auto operator<=>(const JsonKey& a, const JsonKey& b) { return a.view() <=> b.view(); }
  // Comparisons with any text compare bytes, without making a key of it.
  template <typename Text>
  requires std::convertible_to<const Text&, std::string_view>
  friend bool operator==(const JsonKey& a, const Text& b) {
    return a.view() == std::string_view(b);
  }
  template <typename Text>
  requires std::convertible_to<const Text&, std::string_view>
  friend auto operator<=>(const JsonKey& a, const Text& b) {
    return a.view() <=> std::string_view(b);
  }

 private:
  JsonValue text_;
};

// A JSON object: members held in ascending byte order of their keys, each key
// once. Member order of the source document is not kept.
class JsonObject {
 public:
  struct Member {
    JsonKey key;
    JsonValue value;
  };
  using Members = std::vector<Member, BlockAllocator<Member>>;

  JsonObject() = default;
  // Builds an object from members in document order; a key that occurs more
  // than once keeps its last value.
  static JsonObject fromMembers(Members members);

  std::size_t size() const { return members_.size(); }
  bool empty() const { return members_.empty(); }
  void reserve(std::size_t count) { members_.reserve(count); }

  // The member's value, or null when the key is missing.
  const JsonValue& get(std::string_view key) const;
  // The member's value, or nullptr when the key is missing.
  JsonValue* find(std::string_view key);
  const JsonValue* find(std::string_view key) const;
  bool contains(std::string_view key) const { return find(key) != nullptr; }

  // Sets `key` to `value`, replacing any earlier value.
  void set(JsonKey key, JsonValue value);
  // Removes `key`; returns whether it was there.
  bool erase(std::string_view key);

  // Members in ascending byte order of key.
  Members::iterator begin() { return members_.begin(); }
  Members::iterator end() { return members_.end(); }
  Members::const_iterator begin() const { return members_.begin(); }
  Members::const_iterator end() const { return members_.end(); }
  // Removes the member at `position`; returns the position after it.
  Members::iterator erase(Members::const_iterator position) { return members_.erase(position); }

 private:
  Members::const_iterator lowerBound(std::string_view key) const;

  Members members_;
};

struct JsonValue::ArrayBox : Box {
  JsonArray items;
};

struct JsonValue::ObjectBox : Box {
  JsonObject object;
};

inline const JsonArray& JsonValue::asArray() const {
  return static_cast<const ArrayBox*>(box())->items;
}

inline JsonArray& JsonValue::asArray() {
  return static_cast<ArrayBox*>(box())->items;
}

inline const JsonObject& JsonValue::asObject() const {
  return static_cast<const ObjectBox*>(box())->object;
}

inline JsonObject& JsonValue::asObject() {
  return static_cast<ObjectBox*>(box())->object;
}

}  // namespace pv
