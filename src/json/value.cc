#include "json/value.h"

#include <algorithm>
#include <new>
#include <utility>

namespace pv {

namespace {

bool keyLess(const JsonObject::Member& member, std::string_view key) {
  return member.key.view() < key;
}

// A text block: its length, then its bytes.
char* makeTextBlock(std::string_view text) {
  std::size_t length = text.size();
  char* block = static_cast<char*>(allocateBlock(sizeof length + length));
  std::memcpy(block, &length, sizeof length);
  std::memcpy(block + sizeof length, text.data(), length);
  return block;
}

}  // namespace

JsonValue::JsonValue(Kind kind, std::string_view text) : tag_(static_cast<std::uint8_t>(kind)) {
  if (text.size() <= inlineCapacity) {
    tag_ = static_cast<std::uint8_t>(tag_ | (text.size() << inlineSizeShift));
    std::memcpy(bytes_, text.data(), text.size());
  } else {
    setPointer(makeTextBlock(text));
  }
}

JsonValue::JsonValue(const JsonValue& other) {
  if (other.isArray() || other.isObject()) {
    copyContainer(other);
    return;
  }
  copyBits(other);
  if (heldElsewhere()) setPointer(makeTextBlock(other.text()));
}

JsonValue JsonValue::share() {
  if (!isArray() && !isObject()) return *this;
  box()->references.fetch_add(1, std::memory_order_relaxed);
  JsonValue shared;
  shared.copyBits(*this);
  return shared;
}

void JsonValue::copyContainer(const JsonValue& source) {
  // Pairs of a container still to copy and the null value that becomes its
  // copy. Pointers stay valid: a copy's elements are all in place, and never
  // moved again, before any of them is pushed.
  std::vector<std::pair<const JsonValue*, JsonValue*>> pending{{&source, this}};
  auto copyElement = [&pending](const JsonValue& from, JsonValue& to) {
    if (from.isArray() || from.isObject()) {
      pending.emplace_back(&from, &to);
    } else {
      to = from;
    }
  };
  while (!pending.empty()) {
    auto [from, to] = pending.back();
    pending.pop_back();
    if (from->isArray()) {
      const JsonArray& items = from->asArray();
      *to = array(JsonArray(items.size()));
      JsonArray& copies = to->asArray();
      for (std::size_t i = 0; i < items.size(); ++i) copyElement(items[i], copies[i]);
    } else {
      const JsonObject& members = from->asObject();
      JsonObject copies;
      copies.reserve(members.size());
      // Members arrive in key order, so each set() appends at the end.
      for (const JsonObject::Member& member : members) copies.set(member.key, JsonValue());
      *to = object(std::move(copies));
      auto copy = to->asObject().begin();
      for (const JsonObject::Member& member : members) copyElement(member.value, (copy++)->value);
    }
  }
}

JsonValue JsonValue::holding(Kind kind, Box* box) {
  JsonValue made;
  made.tag_ = static_cast<std::uint8_t>(kind);
  made.setPointer(box);
  return made;
}

JsonValue JsonValue::array(JsonArray items) {
  auto* box = new (allocateBlock(sizeof(ArrayBox))) ArrayBox;
  box->items = std::move(items);
  return holding(Kind::Array, box);
}

JsonValue JsonValue::object(JsonObject members) {
  auto* box = new (allocateBlock(sizeof(ObjectBox))) ObjectBox;
  box->object = std::move(members);
  return holding(Kind::Object, box);
}

JsonValue::Box* JsonValue::detachContainer() noexcept {
  Box* held = box();
  tag_ = 0;
  if (held->references.fetch_sub(1, std::memory_order_acq_rel) != 1) return nullptr;
  return held;
}

void JsonValue::destroyBox(Box* box, Kind kind) noexcept {
  if (kind == Kind::Array) {
    static_cast<ArrayBox*>(box)->~ArrayBox();
    freeBlock(box, sizeof(ArrayBox));
  } else {
    static_cast<ObjectBox*>(box)->~ObjectBox();
    freeBlock(box, sizeof(ObjectBox));
  }
}

void JsonValue::release() noexcept {
  if (!isArray() && !isObject()) {
    freeBlock(pointer(), sizeof(std::size_t) + text().size());
    tag_ = 0;
    return;
  }
  Kind kind = this->kind();
  Box* last = detachContainer();
  if (last == nullptr) return;
  // Containers whose last reference is gone. Each has its nested containers
  // taken out before it is freed, so freeing it never descends.
  std::vector<std::pair<Box*, Kind>> pending{{last, kind}};
  auto takeNested = [&pending](JsonValue& value) {
    if (!value.isArray() && !value.isObject()) return;
    Kind nestedKind = value.kind();
    if (Box* nested = value.detachContainer()) pending.emplace_back(nested, nestedKind);
  };
  while (!pending.empty()) {
    auto [box, boxKind] = pending.back();
    pending.pop_back();
    if (boxKind == Kind::Array) {
      for (JsonValue& item : static_cast<ArrayBox*>(box)->items) takeNested(item);
    } else {
      for (JsonObject::Member& member : static_cast<ObjectBox*>(box)->object) {
        takeNested(member.value);
      }
    }
    destroyBox(box, boxKind);
  }
}

JsonObject JsonObject::fromMembers(Members members) {
  std::stable_sort(members.begin(), members.end(),
                   [](const Member& a, const Member& b) { return a.key < b.key; });
  // Of each run of equal keys, keep the last one, which came last in the document.
  auto out = members.begin();
  for (auto it = members.begin(); it != members.end(); ++it) {
    auto next = it + 1;
    if (next != members.end() && next->key == it->key) continue;
    if (out != it) *out = std::move(*it);
    ++out;
  }
  members.erase(out, members.end());
  JsonObject object;
  object.members_ = std::move(members);
  return object;
}

JsonObject::Members::const_iterator JsonObject::lowerBound(std::string_view key) const {
  return std::lower_bound(members_.begin(), members_.end(), key, keyLess);
}

const JsonValue& JsonObject::get(std::string_view key) const {
  static const JsonValue null;
  const JsonValue* value = find(key);
  return value != nullptr ? *value : null;
}

const JsonValue* JsonObject::find(std::string_view key) const {
  auto it = lowerBound(key);
  return it != members_.end() && it->key == key ? &it->value : nullptr;
}

JsonValue* JsonObject::find(std::string_view key) {
  return const_cast<JsonValue*>(std::as_const(*this).find(key));
}

void JsonObject::set(JsonKey key, JsonValue value) {
  // Members are mostly added in key order, so the end is tried first.
  if (members_.empty() || members_.back().key < key) {
    members_.push_back(Member{std::move(key), std::move(value)});
    return;
  }
  auto it = members_.begin() + (lowerBound(key.view()) - members_.cbegin());
  if (it != members_.end() && it->key == key) {
    it->value = std::move(value);
  } else {
    members_.insert(it, Member{std::move(key), std::move(value)});
  }
}

bool JsonObject::erase(std::string_view key) {
  auto it = lowerBound(key);
  if (it == members_.end() || it->key != key) return false;
  members_.erase(it);
  return true;
}

}  // namespace pv
