#include "output/text_views.h"

namespace pv {

std::string_view textField(const JsonValue& value) {
  switch (value.kind()) {
    case JsonValue::Kind::String:
      return value.asString();
    case JsonValue::Kind::Number:
      return value.numberText();
    case JsonValue::Kind::Bool:
      return value.asBool() ? "true" : "false";
    case JsonValue::Kind::Null:
    case JsonValue::Kind::Array:
    case JsonValue::Kind::Object:
      break;
  }
  return {};
}

std::string_view textField(const JsonObject* object, std::string_view key) {
  return object != nullptr ? textField(object->get(key)) : std::string_view();
}

void writeFields(TextBuffer& out, std::string_view indent, const JsonObject* object, KeyList keys) {
  if (object == nullptr) return;
  for (std::string_view key : keys) {
    std::string_view text = textField(object->get(key));
    if (text.empty()) continue;
    out.append(indent);
    out.append(key);
    out.append(": ");
    out.append(text);
    out.append("\n");
  }
}

void writeProgress(TextBuffer& out, const JsonObject* object) {
  writeFields(out, "", object, progressFields);
}

void writeList(TextBuffer& out, const JsonObject& data) {
  const JsonArray* list = data.get("list").ifArray();
  if (list == nullptr || list->empty()) out.append("No recordings found.\n");
  if (list != nullptr) {
    for (const JsonValue& element : *list) {
      // Every element is an object once the response has been accepted; any
      // other value reads as an object without members.
      const JsonObject* item = element.ifObject();
      out.append(textField(item, "recordingId"));
      out.append("  ");
      out.append(textField(item, "title"));
      out.append("\n");
      writeFields(out, "  ", item, listItemFields);
    }
  }
  writeFields(out, "", &data, listPageFields);
}

}  // namespace pv
