#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "json/writer.h"
#include "output/secret_replacer.h"
#include "output/written_form.h"

namespace pv {

// The redaction of a JSON document, applied by the writer as it writes
// (appendJsonDocument): `replacer` applied to every object key, string and
// number text as the writer writes it in `form` (WrittenForm::JsonString or
// TerminalJsonString, as the writer's escaping is), escapes and all. A member whose key would
// change is left out, value and all; a string is written redacted; a number whose text changes is
// written as a string of the changed text. The document itself stays as it was.
class JsonRedaction final : public JsonWriteFilter {
 public:
  // Both must outlive the redaction.
  JsonRedaction(const SecretReplacer& replacer, WrittenForm form)
      : replacer_(replacer), form_(form) {}

  bool dropsAnyOf(JsonKeyList keys) override;
  bool drops(std::string_view key) override;
  std::optional<std::string> string(std::string_view text,
                                    std::span<const std::string_view> written) override;
  std::optional<std::string> number(std::string_view text) override;

 private:
  // Whether a key list holds a key that would change, for the last few lists
  // asked about: the objects of one array mostly share theirs, so the keys of
  // millions of objects are looked at a few times.
  struct Remembered {
    JsonKeyList keys;
    bool secret = false;
  };

  const SecretReplacer& replacer_;
  WrittenForm form_;
  std::array<Remembered, 4> remembered_{};
  std::size_t next_ = 0;
};

}  // namespace pv
