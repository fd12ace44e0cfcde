#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace pv {

class JsonValue;
class JsonObject;

using JsonArray = std::vector<JsonValue>;

// A number as the literal text that stood in the document; never converted.
struct JsonNumber {
  std::string text;
};

// A decoded JSON value. Arrays and objects are held by shared pointer: copying
// a JsonValue shares them, so a section cut out of a document and the document
// itself see the same nested members.
class JsonValue {
 public:
  enum class Kind { Null, Bool, Number, String, Array, Object };

  JsonValue() = default;  // null
  JsonValue(const JsonValue&) = default;
  JsonValue(JsonValue&&) noexcept = default;
  // Assignment lets go of the old value the way the destructor does.
  JsonValue& operator=(JsonValue&& other) noexcept {
    if (ownsContainer()) {
      JsonValue old(std::move(*this));
      storage_ = std::move(other.storage_);
    } else {
      storage_ = std::move(other.storage_);
    }
    return *this;
  }
  JsonValue& operator=(const JsonValue& other) { return *this = JsonValue(other); }
  // Lets go of nested arrays and objects one after another rather than
  // recursively, so that the deepest documents cannot exhaust the stack.
  ~JsonValue() {
    if (ownsContainer()) releaseNested();
  }
  static JsonValue boolean(bool value) { return JsonValue(Storage(std::in_place_index<1>, value)); }
  static JsonValue number(std::string text) {
    return JsonValue(Storage(std::in_place_index<2>, JsonNumber{std::move(text)}));
  }
  static JsonValue string(std::string text) {
    return JsonValue(Storage(std::in_place_index<3>, std::move(text)));
  }
  static JsonValue array(JsonArray items = {}) {
    return JsonValue(
        Storage(std::in_place_index<4>, std::make_shared<JsonArray>(std::move(items))));
  }
  static JsonValue object(JsonObject members);
  static JsonValue object(std::shared_ptr<JsonObject> members) {
    return JsonValue(Storage(std::in_place_index<5>, std::move(members)));
  }

  Kind kind() const { return static_cast<Kind>(storage_.index()); }
  bool isNull() const { return kind() == Kind::Null; }
  bool isBool() const { return kind() == Kind::Bool; }
  bool isNumber() const { return kind() == Kind::Number; }
  bool isString() const { return kind() == Kind::String; }
  bool isArray() const { return kind() == Kind::Array; }
  bool isObject() const { return kind() == Kind::Object; }

  // Accessors for the value of the matching kind; calling one for another kind
  // is a programming error.
  bool asBool() const { return std::get<1>(storage_); }
  const std::string& numberText() const { return std::get<2>(storage_).text; }
  const std::string& asString() const { return std::get<3>(storage_); }
  JsonArray& asArray() const { return *std::get<4>(storage_); }
  JsonObject& asObject() const { return *std::get<5>(storage_); }

  // The array or object, or null when the value is of another kind.
  JsonArray* ifArray() const { return isArray() ? std::get<4>(storage_).get() : nullptr; }
  JsonObject* ifObject() const { return isObject() ? std::get<5>(storage_).get() : nullptr; }

 private:
  using Storage = std::variant<std::monostate, bool, JsonNumber, std::string,
                               std::shared_ptr<JsonArray>, std::shared_ptr<JsonObject>>;
  explicit JsonValue(Storage storage) : storage_(std::move(storage)) {}

  // True when this value holds the last reference to an array or object.
  bool ownsContainer() const {
    if (auto* array = std::get_if<4>(&storage_)) return array->use_count() == 1;
    if (auto* object = std::get_if<5>(&storage_)) return object->use_count() == 1;
    return false;
  }
  bool holdsNestedContainer() const;
  void releaseNested() noexcept;

  Storage storage_;
};

// A JSON object: members held in ascending byte order of their keys, each key
// once. Member order of the source document is not kept.
class JsonObject {
 public:
  struct Member {
    std::string key;
    JsonValue value;
  };

  JsonObject() = default;
  // Builds an object from members in document order; a key that occurs more
  // than once keeps its last value.
  static JsonObject fromMembers(std::vector<Member> members);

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
  void set(std::string key, JsonValue value);
  // Removes `key`; returns whether it was there.
  bool erase(std::string_view key);

  // Members in ascending byte order of key.
  std::vector<Member>::iterator begin() { return members_.begin(); }
  std::vector<Member>::iterator end() { return members_.end(); }
  std::vector<Member>::const_iterator begin() const { return members_.begin(); }
  std::vector<Member>::const_iterator end() const { return members_.end(); }
  // Removes the member at `position`; returns the position after it.
  std::vector<Member>::iterator erase(std::vector<Member>::const_iterator position) {
    return members_.erase(position);
  }

 private:
  std::vector<Member>::const_iterator lowerBound(std::string_view key) const;

  std::vector<Member> members_;
};

inline JsonValue JsonValue::object(JsonObject members) {
  return object(std::make_shared<JsonObject>(std::move(members)));
}

}  // namespace pv
