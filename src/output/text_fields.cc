/*
 * Reduces JSON values to plain text and prints an object's fields as lines, with empty text as the
 * one sign that there is nothing to print.
 */
#include "output/text_fields.h"

namespace pv {

JsonText textField(JsonValue value) {
  switch (value.kind()) {
    case JsonValue::Kind::String:
      return JsonText(value.asString());
    case JsonValue::Kind::Number:
      return value.numberText();
    case JsonValue::Kind::Bool:
      return JsonText(value.asBool() ? "true" : "false");
    case JsonValue::Kind::Null:
    case JsonValue::Kind::Array:
    case JsonValue::Kind::Object:
      break;
  }
  return {};
}

JsonText textField(JsonObject object, std::string_view key) {
  return textField(object.get(key));
}

JsonObject objectOrEmpty(JsonValue value) {
  return value.isObject() ? value.asObject() : JsonObject();
}

void writeFields(TextBuffer& out, std::string_view indent, JsonObject object, FieldList keys) {
  for (std::string_view key : keys) {
    JsonText text = textField(object.get(key));
    // Tests the text, not the value: false becomes "false" and 0 becomes "0", so both get a line,
    // while null and "" get none.
    if (text.empty()) continue;
    out.append(indent);
    out.append(key);
    out.append(": ");
    out.append(text.view());
    out.append("\n");
  }
}

}  // namespace pv
