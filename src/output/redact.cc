#include "output/redact.h"

#include <algorithm>
#include <vector>

namespace pv {

namespace {

void removeSecretMembers(JsonObject& object, const SecretReplacer& replacer) {
  auto isSecret = [&](const JsonObject::Member& member) {
    return replacer.changes(member.key.view());
  };
  if (std::none_of(object.begin(), object.end(), isSecret)) return;
  // Rebuilt rather than erased one by one, which would be quadratic when many
  // keys go. Members arrive in key order, so each set() appends.
  JsonObject kept;
  kept.reserve(object.size());
  for (JsonObject::Member& member : object) {
    if (!isSecret(member)) kept.set(std::move(member.key), std::move(member.value));
  }
  object = std::move(kept);
}

// Redacts a string or a number in place; a changed number becomes a string.
void redactScalar(JsonValue& value, const SecretReplacer& replacer) {
  std::string_view text = value.isString() ? value.asString() : value.numberText();
  if (auto replaced = replacer.replaceIfChanged(text)) {
    value = JsonValue::string(std::move(*replaced));
  }
}

}  // namespace

JsonValue redact(JsonValue value, const SecretReplacer& replacer) {
  // An explicit stack of values still to visit keeps deep documents off the
  // call stack. Pointers stay valid: a container is never resized after its
  // elements have been pushed.
  std::vector<JsonValue*> pending{&value};
  while (!pending.empty()) {
    JsonValue& current = *pending.back();
    pending.pop_back();
    if (current.isString() || current.isNumber()) {
      redactScalar(current, replacer);
    } else if (JsonArray* array = current.ifArray()) {
      for (JsonValue& element : *array) pending.push_back(&element);
    } else if (JsonObject* object = current.ifObject()) {
      removeSecretMembers(*object, replacer);
      for (JsonObject::Member& member : *object) pending.push_back(&member.value);
    }
  }
  return value;
}

}  // namespace pv
