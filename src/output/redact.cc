#include "output/redact.h"

#include "output/written_redaction.h"

namespace pv {

bool JsonRedaction::dropsAnyOf(JsonKeyList keys) {
  for (const Remembered& entry : remembered_) {
    if (entry.keys == keys) return entry.secret;
  }
  Remembered& entry = remembered_[next_++ % remembered_.size()];
  entry.keys = keys;
  entry.secret = false;
  for (std::size_t i = 0; i < keys.size() && !entry.secret; ++i) entry.secret = drops(keys[i]);
  return entry.secret;
}

bool JsonRedaction::drops(std::string_view key) {
  return redactWritten(key, form_, replacer_).has_value();
}

std::optional<std::string> JsonRedaction::string(std::string_view text,
                                                 std::span<const std::string_view> written) {
  // Most strings hold no match where they are written: then the writer's
  // own escaping was the one pass over them.
  if (!replacer_.find(written)) return std::nullopt;
  return redactWritten(text, form_, replacer_);
}

std::optional<std::string> JsonRedaction::number(std::string_view text) {
  // Numbers are written as they are: no escape can spell a key there.
  return replacer_.replaceIfChanged(text);
}

}  // namespace pv
