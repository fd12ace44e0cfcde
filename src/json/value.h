#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>

#include "json/layout.h"

namespace pv {

// The values of a decoded document (json/document.h), as views into it:
// JsonValue, JsonArray, JsonObject and JsonKeyList are each one pointer,
// trivially copied, and every text they give is a view of the document's
// memory. A view is valid while its document lives and that part of it has
// not been given back (JsonDocument::readOnce, the JSON writer); values never
// change once the reader has made them.
//
// One thread at a time: a document and its views are used by one thread.

class JsonArray;
class JsonObject;

// The text of a number as views and writers read it: a view of text held in
// the document, or the digits of an integer held in binary, written out in
// this object. A temporary must be read through view() within its expression.
class JsonText {
 public:
  JsonText() = default;
  explicit JsonText(std::string_view text) : view_(text) {}

  std::string_view view() const {
    return digitCount_ > 0 ? std::string_view(digits_, digitCount_) : view_;
  }
  bool empty() const { return view().empty(); }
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

// A JSON value: null, a boolean, a number (its literal text exactly as
// received), a string, an array or an object. A default value is null, as is
// the value of a missing member.
class JsonValue {
 public:
  enum class Kind : std::uint8_t { Null, Bool, Number, String, Array, Object };

  JsonValue() noexcept : word_(&json_detail::nullWord) {}
  // The value whose word is `*word`, a word of a document.
  explicit JsonValue(const json_detail::Word* word) noexcept : word_(word) {}

  Kind kind() const { return static_cast<Kind>(json_detail::kindCodes[*word_ & 0xff]); }
  bool isNull() const { return kind() == Kind::Null; }
  bool isBool() const { return kind() == Kind::Bool; }
  bool isNumber() const { return kind() == Kind::Number; }
  bool isString() const { return kind() == Kind::String; }
  bool isArray() const { return kind() == Kind::Array; }
  bool isObject() const { return kind() == Kind::Object; }

  // Accessors for the value of the matching kind; calling one for another kind
  // is a programming error.
  bool asBool() const { return *word_ == json_detail::trueWord; }
  JsonText numberText() const;
  std::string_view asString() const { return text(); }
  JsonArray asArray() const;
  JsonObject asObject() const;

  // The value's word in its document.
  const json_detail::Word* word() const { return word_; }

 private:
  std::string_view text() const;

  const json_detail::Word* word_;
};

// The elements of an array, in order.
class JsonArray {
 public:
  class Iterator;

  JsonArray() = default;
  explicit JsonArray(const json_detail::ArrayBlock* block) : block_(block) {}

  std::size_t size() const { return block_ != nullptr ? block_->size : 0; }
  bool empty() const { return size() == 0; }
  JsonValue operator[](std::size_t index) const { return JsonValue(words() + index); }
  Iterator begin() const;
  Iterator end() const;

 private:
  const json_detail::Word* words() const {
    return block_ != nullptr ? json_detail::wordsOf(block_) : nullptr;
  }

  const json_detail::ArrayBlock* block_ = nullptr;
};

class JsonArray::Iterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = JsonValue;
  using difference_type = std::ptrdiff_t;
  using reference = JsonValue;

  Iterator() = default;
  explicit Iterator(const json_detail::Word* word) : word_(word) {}
  JsonValue operator*() const { return JsonValue(word_); }
  Iterator& operator++() {
    ++word_;
    return *this;
  }
  Iterator operator++(int) {
    Iterator before = *this;
    ++word_;
    return before;
  }
  friend bool operator==(Iterator a, Iterator b) { return a.word_ == b.word_; }

 private:
  const json_detail::Word* word_ = nullptr;
};

inline JsonArray::Iterator JsonArray::begin() const {
  return Iterator(words());
}
inline JsonArray::Iterator JsonArray::end() const {
  return Iterator(words() + size());
}

// The keys of an object, in ascending byte order. Objects of one document
// with the same keys mostly share one list, so a decision that depends only
// on the keys can be made once per list: lists compare equal when they are
// the same list.
class JsonKeyList {
 public:
  JsonKeyList() = default;
  explicit JsonKeyList(const json_detail::KeyListBlock* block) : block_(block) {}

  std::size_t size() const { return block_ != nullptr ? block_->count : 0; }
  std::string_view operator[](std::size_t index) const { return json_detail::keyOf(block_, index); }
  friend bool operator==(JsonKeyList a, JsonKeyList b) { return a.block_ == b.block_; }

 private:
  const json_detail::KeyListBlock* block_ = nullptr;
};

// The members of an object: each key once, in ascending byte order of the
// keys; the order of the source document is not kept.
class JsonObject {
 public:
  struct Member {
    std::string_view key;
    JsonValue value;
  };
  class Iterator;

  JsonObject() = default;
  explicit JsonObject(const json_detail::ObjectBlock* block) : block_(block) {}

  std::size_t size() const { return keys().size(); }
  bool empty() const { return size() == 0; }
  JsonKeyList keys() const { return JsonKeyList(block_ != nullptr ? block_->keys : nullptr); }

  // The member's value, or null when the key is missing.
  JsonValue get(std::string_view key) const { return find(key).value_or(JsonValue()); }
  // The member's value, or nothing when the key is missing.
  std::optional<JsonValue> find(std::string_view key) const;
  bool contains(std::string_view key) const { return find(key).has_value(); }

  Iterator begin() const;
  Iterator end() const;

 private:
  const json_detail::ObjectBlock* block_ = nullptr;
};

class JsonObject::Iterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = Member;
  using difference_type = std::ptrdiff_t;
  using reference = Member;
  struct pointer {
    Member member;
    const Member* operator->() const { return &member; }
  };

  Iterator() = default;
  Iterator(const json_detail::ObjectBlock* block, std::size_t index)
      : block_(block), index_(index) {}

  Member operator*() const {
    return {json_detail::keyOf(block_->keys, index_),
            JsonValue(json_detail::wordsOf(block_) + index_)};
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
  friend bool operator==(Iterator a, Iterator b) { return a.index_ == b.index_; }

 private:
  const json_detail::ObjectBlock* block_ = nullptr;
  std::size_t index_ = 0;
};

inline JsonObject::Iterator JsonObject::begin() const {
  return {block_, 0};
}
inline JsonObject::Iterator JsonObject::end() const {
  return {block_, size()};
}

inline JsonArray JsonValue::asArray() const {
  assert(isArray());
  return JsonArray(json_detail::blockOf<json_detail::ArrayBlock>(*word_));
}
inline JsonObject JsonValue::asObject() const {
  assert(isObject());
  return JsonObject(json_detail::blockOf<json_detail::ObjectBlock>(*word_));
}

}  // namespace pv
