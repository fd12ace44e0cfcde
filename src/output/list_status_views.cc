#include "output/list_status_views.h"

namespace pv {

void writeProgress(TextBuffer& out, JsonObject object) {
  writeFields(out, "", object, progressFields);
}

void writeList(TextBuffer& out, JsonObject data) {
  JsonValue list = data.get("list");
  if (!list.isArray() || list.asArray().empty()) out.append("No recordings found.\n");
  if (list.isArray()) {
    for (JsonValue element : list.asArray()) {
      // Every element is an object once the response has been accepted; any
      // other value reads as an object without members.
      JsonObject item = objectOrEmpty(element);
      out.append(textField(item, "recordingId").view());
      out.append("  ");
      out.append(textField(item, "title").view());
      out.append("\n");
      writeFields(out, "  ", item, listItemFields);
    }
  }
  writeFields(out, "", data, listPageFields);
}

}  // namespace pv
