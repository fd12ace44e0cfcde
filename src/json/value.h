#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pv {

class JsonValue;

static_assert(std::endian::native == std::endian::little,
              "inline texts sit in the bytes after a value's tag byte");

namespace json_detail {

struct ArrayBlock;
struct ObjectBlock;
struct Shape;

// The word that JsonValue, JsonArray and JsonObject are made of. Its low three
// bits tell how to read the rest: a value held in the word itself (null, a
// boolean, a text of up to 7 bytes, an integer of 8 to 16 digits), or a
// pointer to the block of a longer text, of an array or of an object.
struct Word {
  std::uint64_t bits = 0;
};

// The forms of the low three bits. A container form with no pointer is an
// empty container.
inline constexpr std::uint64_t formMask = 7;
inline constexpr std::uint64_t immediateForm = 0;
inline constexpr std::uint64_t stringBlockForm = 1;
inline constexpr std::uint64_t numberBlockForm = 2;
inline constexpr std::uint64_t arrayForm = 3;
inline constexpr std::uint64_t objectForm = 4;

// The tag byte of a value held in the word: the form bits (zero), two bits of
// subkind and three of length.
inline constexpr std::uint64_t subkindShift = 3;
inline constexpr std::uint64_t lengthShift = 5;
inline constexpr std::uint64_t literalSubkind = 0;  // length 0 null, 1 false, 2 true
inline constexpr std::uint64_t stringSubkind = 1;
inline constexpr std::uint64_t numberTextSubkind = 2;
inline constexpr std::uint64_t integerSubkind = 3;  // the integer in the upper 56 bits
inline constexpr std::uint64_t falseBits = std::uint64_t{1} << lengthShift;
inline constexpr std::uint64_t trueBits = std::uint64_t{2} << lengthShift;

// The kind of value (in the order of JsonValue::Kind) for each tag byte.
enum class KindCode : std::uint8_t { Null, Bool, Number, String, Array, Object };
constexpr KindCode kindOfTag(std::uint64_t tag) {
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
      return tag == 0 ? KindCode::Null : KindCode::Bool;
  }
}
inline constexpr std::array<KindCode, 256> kindCodes = [] {
  std::array<KindCode, 256> codes{};
  for (std::uint64_t tag = 0; tag < 256; ++tag) codes[tag] = kindOfTag(tag);
  return codes;
}();

// The key at `index` of a key list.
std::string_view shapeKey(const Shape* shape, std::size_t index);

// Lets go of what `bits` holds elsewhere: a text block, or a reference to an
// array or object. Nested containers whose last reference goes are let go one
// after another rather than recursively, so that the deepest documents cannot
// exhaust the stack.
void releaseHeld(std::uint64_t bits) noexcept;
inline void releaseBits(std::uint64_t bits) noexcept {
  // Values held in the word itself, the most common by far, hold nothing else.
  if ((bits & formMask) != immediateForm) releaseHeld(bits);
}

// The code that makes and frees blocks reaches into values through this.
struct Access;

}  // namespace json_detail

// The text of a string or a number as views and writers read it: a view of
// text held elsewhere, or the digits of an integer held in binary, written out
// in this object. Lives as long as the value it was taken from.
class JsonText {
 public:
  JsonText() = default;
  explicit JsonText(std::string_view text) : view_(text) {}

  std::string_view view() const {
    return digitCount_ > 0 ? std::string_view(digits_, digitCount_) : view_;
  }
  bool empty() const { return view().empty(); }
  // Reads as a view of its text where it outlives the view; a temporary
  // does not, and must be read through view() within its expression.
  operator std::string_view() const& { return view(); }
  operator std::string_view() const&& = delete;

  friend bool operator==(const JsonText& a, const JsonText& b) { return a.view() == b.view(); }
  friend bool operator==(const JsonText& a, std::string_view b) { return a.view() == b; }

 private:
  friend class JsonValue;

  std::string_view view_;
  std::uint8_t digitCount_ = 0;
  char digits_[23];  // the first digitCount_ hold the digits
};

// The keys of an object, in ascending byte order. Objects decoded from one
// document with the same keys share one list, and holding a list keeps it
// alive, so a decision that depends only on the keys can be made once per
// list: lists compare equal when they are the same list.
class JsonKeyList {
 public:
  JsonKeyList() noexcept = default;
  JsonKeyList(const JsonKeyList& other) noexcept;
  JsonKeyList& operator=(const JsonKeyList& other) noexcept;
  ~JsonKeyList();

  std::size_t size() const;
  std::string_view operator[](std::size_t index) const;

  friend bool operator==(const JsonKeyList& a, const JsonKeyList& b) {
    return a.shape_ == b.shape_;
  }

 private:
  friend class JsonObject;
  explicit JsonKeyList(json_detail::Shape* shape) noexcept;

  json_detail::Shape* shape_ = nullptr;
};

// A JSON array: its elements in order, in one block. The handle is one word;
// a copy copies the elements, and JsonValue::share makes a second value for
// the same block.
class JsonArray {
 public:
  JsonArray() noexcept = default;
  // `count` null elements.
  explicit JsonArray(std::size_t count);
  // Copies of `items`.
  JsonArray(std::initializer_list<JsonValue> items);
  JsonArray(const JsonArray& other);
  JsonArray(JsonArray&& other) noexcept
      : bits_(std::exchange(other.bits_, json_detail::arrayForm)) {}
  JsonArray& operator=(const JsonArray& other) { return *this = JsonArray(other); }
  JsonArray& operator=(JsonArray&& other) noexcept {
    std::swap(bits_, other.bits_);
    return *this;
  }
  ~JsonArray() { json_detail::releaseBits(bits_); }

  std::size_t size() const;
  bool empty() const { return size() == 0; }
  JsonValue& operator[](std::size_t index);
  const JsonValue& operator[](std::size_t index) const;
  JsonValue& front();
  const JsonValue& front() const;
  JsonValue& back();
  const JsonValue& back() const;
  JsonValue* begin();
  JsonValue* end();
  const JsonValue* begin() const;
  const JsonValue* end() const;

  // Whether another value holds this array too (JsonValue::share). Changes
  // made in place show through every holder, so only a sole holder may take
  // the array apart.
  bool shared() const;

  // Growing may move the elements to a larger block, where other holders
  // would not follow: an array that is shared must not grow.
  void push_back(JsonValue value);
  void reserve(std::size_t capacity);
  void clear();

 private:
  friend class JsonValue;
  friend struct json_detail::Access;

  json_detail::ArrayBlock* block() const;

  std::uint64_t bits_ = json_detail::arrayForm;
};

// A JSON object: members in ascending byte order of their keys, each key once;
// member order of the source document is not kept. The values sit in one
// block, the keys in a key list. The handle is one word; a copy copies the
// members, and JsonValue::share makes a second value for the same block.
class JsonObject {
 public:
  // A member given to fromMembers.
  struct Member;
  using Members = std::vector<Member>;

  // A member as iteration shows it.
  template <typename Value>
  struct Entry {
    std::string_view key;
    Value& value;
  };
  template <typename Value>
  class Iterator;
  using iterator = Iterator<JsonValue>;
  using const_iterator = Iterator<const JsonValue>;

  JsonObject() noexcept = default;
  JsonObject(const JsonObject& other);
  JsonObject(JsonObject&& other) noexcept
      : bits_(std::exchange(other.bits_, json_detail::objectForm)) {}
  JsonObject& operator=(const JsonObject& other) { return *this = JsonObject(other); }
  JsonObject& operator=(JsonObject&& other) noexcept {
    std::swap(bits_, other.bits_);
    return *this;
  }
  ~JsonObject() { json_detail::releaseBits(bits_); }

  // Builds an object from members in document order; a key that occurs more
  // than once keeps its last value.
  static JsonObject fromMembers(Members members);

  std::size_t size() const;
  bool empty() const { return size() == 0; }

  // The member's value, or null when the key is missing.
  const JsonValue& get(std::string_view key) const;
  // The member's value, or nullptr when the key is missing.
  JsonValue* find(std::string_view key);
  const JsonValue* find(std::string_view key) const;
  bool contains(std::string_view key) const { return find(key) != nullptr; }

  // The keys, in the order of iteration.
  JsonKeyList keys() const;
  // Whether the keys are `list` itself, which is quicker to tell than to take
  // the keys.
  bool hasKeys(const JsonKeyList& list) const { return list.shape_ == shape(); }

  // Whether another value holds this object too (JsonValue::share). Changes
  // made in place show through every holder, so only a sole holder may take
  // the object apart.
  bool shared() const;

  // Sets `key` to `value`, replacing any earlier value. A new key may move the
  // values to a larger block, where other holders would not follow: an object
  // that is shared may only take keys it has.
  void set(std::string_view key, JsonValue value);
  // Removes `key`; returns whether it was there.
  bool erase(std::string_view key);
  // Removes every member whose key `matches`; returns whether any went. The
  // predicate is called once per key.
  template <typename Predicate>
  bool eraseIf(Predicate matches);

  // Members in ascending byte order of key.
  iterator begin();
  iterator end();
  const_iterator begin() const;
  const_iterator end() const;

 private:
  friend class JsonValue;
  friend struct json_detail::Access;

  json_detail::ObjectBlock* block() const;
  json_detail::Shape* shape() const;
  JsonValue* values() const;
  // The position of `key` in the key list, or the size when it is missing.
  std::size_t indexOf(std::string_view key) const;
  // Removes the members at the positions marked in `drop`.
  void eraseMarked(const std::vector<bool>& drop);

  std::uint64_t bits_ = json_detail::objectForm;
};

// A decoded JSON value in one word: documents of hundreds of megabytes hold
// millions of them. Texts of up to 7 bytes and integers of 8 to 16 digits sit
// in the value itself, longer texts in a block that equal texts of one
// document may share; numbers keep their literal text exactly. A copy is a
// document of its own; only `share` makes two values that see the same array
// or object.
//
// One thread at a time: a value, and every value that shares its arrays and
// objects, is used by one thread only; the counts of their holders are plain
// integers. Views taken from a value (texts, arrays, objects) live no longer
// than the value, so they cannot be taken from a temporary.
class JsonValue {
 public:
  enum class Kind : std::uint8_t { Null, Bool, Number, String, Array, Object };

  JsonValue() noexcept : word_() {}  // null
  // Copies nested arrays and objects too, one after another rather than
  // recursively, so that the deepest documents cannot exhaust the stack.
  JsonValue(const JsonValue& other);
  JsonValue(JsonValue&& other) noexcept : word_() { become(other.surrender()); }
  // Assignment lets go of the old value the way the destructor does.
  JsonValue& operator=(JsonValue&& other) noexcept {
    if (this != &other) {
      std::uint64_t old = surrender();
      become(other.surrender());
      json_detail::releaseBits(old);
    }
    return *this;
  }
  JsonValue& operator=(const JsonValue& other) { return *this = JsonValue(other); }
  ~JsonValue() { json_detail::releaseBits(surrender()); }

  static JsonValue boolean(bool value);
  static JsonValue number(std::string_view text);
  static JsonValue string(std::string_view text);
  static JsonValue array(JsonArray items = {});
  static JsonValue object(JsonObject members);

  // A second value for this value's array or object, not a copy: a change
  // made in place through either shows in both. Other kinds are copied.
  // Sharing needs a value that may be changed, since the result can change it.
  JsonValue share();

  Kind kind() const { return static_cast<Kind>(json_detail::kindCodes[bits() & 0xff]); }
  bool isNull() const { return kind() == Kind::Null; }
  bool isBool() const { return kind() == Kind::Bool; }
  bool isNumber() const { return kind() == Kind::Number; }
  bool isString() const { return kind() == Kind::String; }
  bool isArray() const { return kind() == Kind::Array; }
  bool isObject() const { return kind() == Kind::Object; }

  // Accessors for the value of the matching kind; calling one for another kind
  // is a programming error.
  bool asBool() const { return bits() == json_detail::trueBits; }
  JsonText numberText() const&;
  JsonText numberText() const&& = delete;
  std::string_view asString() const& { return text(); }
  std::string_view asString() const&& = delete;
  const JsonArray& asArray() const& { return array_; }
  JsonArray& asArray() & { return array_; }
  const JsonArray& asArray() const&& = delete;
  const JsonObject& asObject() const& { return object_; }
  JsonObject& asObject() & { return object_; }
  const JsonObject& asObject() const&& = delete;

  // The array or object, or null when the value is of another kind.
  const JsonArray* ifArray() const& { return isArray() ? &array_ : nullptr; }
  JsonArray* ifArray() & { return isArray() ? &array_ : nullptr; }
  const JsonArray* ifArray() const&& = delete;
  const JsonObject* ifObject() const& { return isObject() ? &object_ : nullptr; }
  JsonObject* ifObject() & { return isObject() ? &object_ : nullptr; }
  const JsonObject* ifObject() const&& = delete;

 private:
  friend class JsonArray;
  friend class JsonObject;
  friend struct json_detail::Access;

  static constexpr std::size_t inlineCapacity = 7;

  static JsonValue fromBits(std::uint64_t bits) noexcept {
    JsonValue made;
    made.become(bits);
    return made;
  }
  // A string or number of `form` (the block form of its kind) holding `text`.
  static JsonValue text(std::uint64_t form, std::string_view text);

  // The word, whichever member of the union holds it.
  std::uint64_t bits() const { return word_.bits; }
  // Takes this null value over as `bits`, making the member that fits them the
  // active one.
  void become(std::uint64_t bits) noexcept {
    switch (bits & json_detail::formMask) {
      case json_detail::arrayForm:
        new (&array_) JsonArray();
        array_.bits_ = bits;
        break;
      case json_detail::objectForm:
        new (&object_) JsonObject();
        object_.bits_ = bits;
        break;
      default:
        word_.bits = bits;
        break;
    }
  }
  // Hands over what this value holds, leaving it null.
  std::uint64_t surrender() noexcept {
    std::uint64_t held = bits();
    switch (held & json_detail::formMask) {
      case json_detail::arrayForm:
        array_.bits_ = json_detail::arrayForm;
        array_.~JsonArray();
        break;
      case json_detail::objectForm:
        object_.bits_ = json_detail::objectForm;
        object_.~JsonObject();
        break;
      default:
        break;
    }
    new (&word_) json_detail::Word();
    return held;
  }
  std::string_view text() const;

  // JsonArray and JsonObject hold the same word as Word, first and only, so
  // the word can be read through `word_` whichever of them is active.
  union {
    json_detail::Word word_;
    JsonArray array_;
    JsonObject object_;
  };
};

static_assert(sizeof(JsonValue) == 8);

struct JsonObject::Member {
  std::string key;
  JsonValue value;
};

template <typename Value>
class JsonObject::Iterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = Entry<Value>;
  using difference_type = std::ptrdiff_t;
  using reference = Entry<Value>;
  struct pointer {
    Entry<Value> entry;
    const Entry<Value>* operator->() const { return &entry; }
  };

  Iterator() = default;
  Iterator(const json_detail::Shape* shape, Value* values, std::size_t index)
      : shape_(shape), values_(values), index_(index) {}

  Entry<Value> operator*() const {
    return {json_detail::shapeKey(shape_, index_), values_[index_]};
  }
  pointer operator->() const { return {**this}; }
  Iterator& operator++() {
    ++index_;
    return *this;
  }
  Iterator operator++(int) {
    Iterator before = *this;
    ++index_;
    return before;
  }
  friend bool operator==(const Iterator& a, const Iterator& b) { return a.index_ == b.index_; }

 private:
  const json_detail::Shape* shape_ = nullptr;
  Value* values_ = nullptr;
  std::size_t index_ = 0;
};

template <typename Predicate>
bool JsonObject::eraseIf(Predicate matches) {
  JsonKeyList list = keys();
  std::vector<bool> drop(list.size());
  bool any = false;
  for (std::size_t i = 0; i < list.size(); ++i) {
    drop[i] = matches(list[i]);
    any = any || drop[i];
  }
  if (any) eraseMarked(drop);
  return any;
}

}  // namespace pv
