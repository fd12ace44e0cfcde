#pragma once

#include "json/value.h"
#include "output/secret_replacer.h"
#include "output/written_redaction.h"

namespace pv {

// `value` with `replacer` applied to every object key, string and number text
// as the JSON writer writes it in `form` (WrittenForm::JsonString or
// TerminalJsonString), escapes and all. A member whose key would change is
// removed, value and all; a number whose text changes becomes a string.
// Arrays and objects are changed in place, so values that share them see the
// change. Nesting depth is bounded only by memory, not by the call stack.
JsonValue redact(JsonValue value, const SecretReplacer& replacer,
                 WrittenForm form = WrittenForm::JsonString);

}  // namespace pv
