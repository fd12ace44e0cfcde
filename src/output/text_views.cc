/*
 * Turns JSON members into lines appended to a TextBuffer. writeProgress and writeList hand their
 * key lists to writeFields, which gets each value's text from textField and drops the line when
 * that is empty. Headlines in writeList use textField directly, so an empty id or title still
 * leaves the separator and line break.
 */
#include "output/text_views.h"

namespace pv {

JsonText textField(const JsonValue& value) {
  switch (value.kind()) {
    case JsonValue::Kind::String:
      return JsonText(value.asString());
    case JsonValue::Kind::Number:
      // The literal as it was read, so 0.50 does not become 0.5.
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

JsonText textField(const JsonObject* object, std::string_view key) {
  return object != nullptr ? textField(object->get(key)) : JsonText();
}

void writeFields(TextBuffer& out, std::string_view indent, const JsonObject* object, KeyList keys) {
  if (object == nullptr) return;
  for (std::string_view key : keys) {
    JsonText text = textField(object->get(key));
    if (text.empty()) continue;
    out.append(indent);
    out.append(key);
    out.append(": ");
    out.append(text.view());
    out.append("\n");
  }
}

void writeProgress(TextBuffer& out, const JsonObject* object) {
  writeFields(out, "", object, progressFields);
}

void writeList(TextBuffer& out, const JsonObject& data) {
  const JsonArray* list = data.get("list").ifArray();
  // A missing or non-array `list` also counts as none found, and the paging fields still follow.
  if (list == nullptr || list->empty()) out.append("No recordings found.\n");
  if (list != nullptr) {
    for (const JsonValue& element : *list) {
      // Every element is an object once the response has been accepted; any
      // other value reads as an object without members.
      const JsonObject* item = element.ifObject();
      out.append(textField(item, "recordingId").view());
      out.append("  ");
      out.append(textField(item, "title").view());
      out.append("\n");
      writeFields(out, "  ", item, listItemFields);
    }
  }
  writeFields(out, "", &data, listPageFields);
}

}  // namespace pv
