#include "json/value.h"

#include <algorithm>

namespace pv {

namespace {

bool keyLess(const JsonObject::Member& member, std::string_view key) {
  return std::string_view(member.key) < key;
}

// A value that refers to an array or object; moved-from ones refer to none.
bool refersToContainer(const JsonValue& value) {
  return value.ifArray() != nullptr || value.ifObject() != nullptr;
}

}  // namespace

bool JsonValue::holdsNestedContainer() const {
  if (const JsonArray* array = ifArray()) {
    return std::any_of(array->begin(), array->end(), refersToContainer);
  }
  const JsonObject& object = *ifObject();
  return std::any_of(object.begin(), object.end(), [](const JsonObject::Member& member) {
    return refersToContainer(member.value);
  });
}

void JsonValue::releaseNested() noexcept {
  // A container of scalars only is freed without any descent.
  if (!holdsNestedContainer()) return;
  std::vector<JsonValue> pending;
  pending.push_back(std::move(*this));
  while (!pending.empty()) {
    JsonValue value = std::move(pending.back());
    pending.pop_back();
    // Containers still referred to elsewhere only lose this reference.
    if (!value.ownsContainer()) continue;
    // Taking the nested containers out first leaves `value` with scalars and
    // empty references alone, so that freeing it does not descend.
    if (JsonArray* array = value.ifArray()) {
      for (JsonValue& item : *array) {
        if (refersToContainer(item)) pending.push_back(std::move(item));
      }
    } else {
      for (JsonObject::Member& member : value.asObject()) {
        if (refersToContainer(member.value)) pending.push_back(std::move(member.value));
      }
    }
  }
}

JsonObject JsonObject::fromMembers(std::vector<Member> members) {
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

std::vector<JsonObject::Member>::const_iterator JsonObject::lowerBound(std::string_view key) const {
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

void JsonObject::set(std::string key, JsonValue value) {
  auto it = members_.begin() + (lowerBound(key) - members_.cbegin());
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
