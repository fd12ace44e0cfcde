#include "output/redact.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace pv {

namespace {

// Whether an object's keys include one that the replacer would change,
// remembered for the last few key lists: the objects of one array mostly
// share theirs, so the keys of millions of objects are looked at a few times.
class SecretKeys {
 public:
  SecretKeys(const SecretReplacer& replacer, WrittenForm form) : replacer_(replacer), form_(form) {}

  // Whether the replacer would change `key` as it is written.
  bool changes(std::string_view key) const {
    return redactWritten(key, form_, replacer_).has_value();
  }

  bool anyIn(const JsonObject& object) {
    for (const Remembered& entry : remembered_) {
      if (object.hasKeys(entry.keys)) return entry.secret;
    }
    Remembered& entry = remembered_[next_++ % remembered_.size()];
    entry.keys = object.keys();
    const JsonKeyList& keys = entry.keys;
    entry.secret = false;
    for (std::size_t i = 0; i < keys.size() && !entry.secret; ++i) {
      entry.secret = changes(keys[i]);
    }
    return entry.secret;
  }

 private:
  struct Remembered {
    JsonKeyList keys;
    bool secret = false;
  };
  const SecretReplacer& replacer_;
  WrittenForm form_;
  std::array<Remembered, 4> remembered_;
  std::size_t next_ = 0;
};

// Redacts a string or a number in place; a changed number becomes a string.
// Numbers are written as they are.
void redactScalar(JsonValue& value, const SecretReplacer& replacer, WrittenForm form) {
  std::optional<std::string> replaced = value.isString()
                                            ? redactWritten(value.asString(), form, replacer)
                                            : replacer.replaceIfChanged(value.numberText().view());
  if (replaced) value = JsonValue::string(*replaced);
}

}  // namespace

JsonValue redact(JsonValue value, const SecretReplacer& replacer, WrittenForm form) {
  SecretKeys secretKeys(replacer, form);
  // An explicit stack of values still to visit keeps deep documents off the
  // call stack. Pointers stay valid: a container never moves its values, and
  // members are removed before their values are pushed.
  std::vector<JsonValue*> pending{&value};
  while (!pending.empty()) {
    JsonValue& current = *pending.back();
    pending.pop_back();
    if (current.isString() || current.isNumber()) {
      redactScalar(current, replacer, form);
    } else if (JsonArray* array = current.ifArray()) {
      for (JsonValue& element : *array) pending.push_back(&element);
    } else if (JsonObject* object = current.ifObject()) {
      if (secretKeys.anyIn(*object)) {
        object->eraseIf([&](std::string_view key) { return secretKeys.changes(key); });
      }
      for (JsonObject::Entry<JsonValue> member : *object) pending.push_back(&member.value);
    }
  }
  return value;
}

}  // namespace pv
