/*
 * Builds the list and progress views on shared primitives. A value is first reduced to its text,
 * and writeFields prints a line only when that is non-empty, so missing, null and nested values
 * drop out alike. writeList puts a headline before each recording's fields.
 */
#include "output/text_views.h"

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

void writeFields(TextBuffer& out, std::string_view indent, JsonObject object, KeyList keys) {
  for (std::string_view key : keys) {
    JsonText text = textField(object.get(key));
    if (text.empty()) continue;
    out.append(indent);
    out.append(key);
    out.append(": ");
    out.append(text.view());
    out.append("\n");
  }
}

void writeProgress(TextBuffer& out, JsonObject object) {
  writeFields(out, "", object, progressFields);
}

void writeList(TextBuffer& out, JsonObject data) {
  JsonValue list = data.get("list");
  // A missing or non-array list gets the same line as an empty one; isArray() comes first, so
  // asArray() is reached for arrays alone.
  if (!list.isArray() || list.asArray().empty()) out.append("No recordings found.\n");
  if (list.isArray()) {
    for (JsonValue element : list.asArray()) {
      // Every element is an object once the response has been accepted; any
      // other value reads as an object without members.
      JsonObject item = objectOrEmpty(element);
      // The headline is written even when empty: {} gives just the two spaces, which still marks
      // where a recording starts.
      out.append(textField(item, "recordingId").view());
      out.append("  ");
      out.append(textField(item, "title").view());
      out.append("\n");
      writeFields(out, "  ", item, listItemFields);
    }
  }
  // Also runs when there are no recordings, so an empty second page still shows "page: 2".
  writeFields(out, "", data, listPageFields);
}

}  // namespace pv
