#pragma once

#include <span>
#include <string_view>

#include "json/value.h"
#include "memory/text_buffer.h"

namespace pv {

// The text primitives every text view is made of: a value's text form and
// the "KEY: VALUE" lines of an object's fields.

// An ordered list of field names; its order is the order of the output lines.
using FieldList = std::span<const std::string_view>;

// The text form of `value`: a string itself, a number its literal text, a
// boolean "true" or "false"; empty for null, objects and arrays. It views
// the value's document, so it lives no longer than that.
JsonText textField(JsonValue value);

// The text form of `object`'s member `key`; empty when `object` lacks the key.
JsonText textField(JsonObject object, std::string_view key);

// The object `value`; one without members when `value` is of another kind.
JsonObject objectOrEmpty(JsonValue value);

// Appends "INDENT KEY: VALUE\n" for each key of `keys`, in order, whose value
// in `object` has a non-empty text form.
void writeFields(TextBuffer& out, std::string_view indent, JsonObject object, FieldList keys);

}  // namespace pv
