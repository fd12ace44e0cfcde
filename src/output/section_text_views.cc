/*
 * Turns the detail sections into plain text lines appended to a TextBuffer. Each section has a
 * body writer that picks members out of the section object; lists pass through objectItems, which
 * drops elements that are not objects, and then through the shared item writers. Missing, null,
 * array and object values become empty text, and most optional parts are left out when their text
 * is empty. The transcript differs from the rest in that its segments are consumed while they are
 * written.
 */
#include "output/section_text_views.h"

#include "output/list_status_views.h"

namespace pv {

namespace {

constexpr std::array<std::string_view, 1> todoRevisionField = {"todoRevision"};

// Appends `text` and a newline when `text` is not empty.
void writeLineIfAny(TextBuffer& out, std::string_view text) {
  // Without this check an absent summary would leave a blank line, and the body would no longer be
  // empty.
  if (text.empty()) return;
  out.append(text);
  out.append("\n");
}

void writeSegment(TextBuffer& out, JsonObject segment) {
  writeTimedItem(out, segment, "startMs", "speakerName", "content");
  JsonText translation = textField(segment.get("translatedContent"));
  if (!translation.empty()) {
    out.append("  Translation: ");
    out.append(translation.view());
    out.append("\n");
  }
  // The loop keeps the returned vector alive until it ends. Words get the same two-space indent as
  // the translation, so an empty word still writes a line of two spaces.
  for (JsonObject word : objectItems(segment.get("words"))) {
    out.append("  ");
    writeTimedItem(out, word, "startMs", "speakerName", "text");
  }
}

}  // namespace

ObjectItems objectItems(JsonValue value) {
  ObjectItems items;
  if (!value.isArray()) return items;
  JsonArray array = value.asArray();
  // An upper bound, since elements that are not objects are skipped below.
  items.reserve(array.size());
  for (JsonValue element : array) {
    if (element.isObject()) items.push_back(element.asObject());
  }
  return items;
}

AssigneeNames assigneeNames(std::span<const JsonObject> assignees) {
  AssigneeNames names;
  for (JsonObject assignee : assignees) {
    // insert_or_assign overwrites, which makes the last duplicate win; emplace would keep the
    // first. The id 7 and the id "7" share one text and so one entry.
    names.insert_or_assign(std::string(textField(assignee.get("assigneeId")).view()),
                           std::string(textField(assignee.get("name")).view()));
  }
  return names;
}

void writeTimedItem(TextBuffer& out, JsonObject item, std::string_view timeKey,
                    std::string_view labelKey, std::string_view textKey) {
  // A time of 0 has the text "0", which is not empty, so it is printed as "[0 ms] ".
  JsonText time = textField(item.get(timeKey));
  if (!time.empty()) {
    out.append("[");
    out.append(time.view());
    out.append(" ms] ");
  }
  JsonText label = textField(item.get(labelKey));
  if (!label.empty()) {
    out.append(label.view());
    out.append(": ");
  }
  out.append(textField(item.get(textKey)).view());
  out.append("\n");
}

void writeTimedItems(TextBuffer& out, std::span<const JsonObject> items, std::string_view timeKey,
                     std::string_view labelKey, std::string_view textKey) {
  for (JsonObject item : items) writeTimedItem(out, item, timeKey, labelKey, textKey);
}

void writeTodo(TextBuffer& out, std::span<const JsonObject> items, const AssigneeNames& names) {
  for (JsonObject item : items) {
    JsonValue done = item.get("done");
    // isBool guards asBool, so the string "true" and the number 1 leave the box unmarked.
    out.append(done.isBool() && done.asBool() ? "[x] " : "[ ] ");
    out.append(textField(item.get("title")).view());
    auto name = names.find(std::string(textField(item.get("assigneeId")).view()));
    // An empty name counts as no name; otherwise the line would end in " ()".
    if (name != names.end() && !name->second.empty()) {
      out.append(" (");
      out.append(name->second);
      out.append(")");
    }
    out.append("\n");
    JsonText description = textField(item.get("description"));
    if (!description.empty()) {
      out.append("  ");
      out.append(description.view());
      out.append("\n");
    }
  }
}

void writeMetadataBody(TextBuffer& out, JsonObject section) {
  writeFields(out, "", section, metadataFields);
}

void writeProgressBody(TextBuffer& out, JsonObject section) {
  writeProgress(out, section);
}

void writeSummaryBody(TextBuffer& out, JsonObject section) {
  writeLineIfAny(out, textField(section.get("summary")).view());
  JsonText translation = textField(section.get("translatedSummary"));
  if (translation.empty()) return;
  out.append("Translation\n");
  out.append(translation.view());
  out.append("\n");
}

void writeTodoBody(TextBuffer& out, JsonObject section) {
  writeFields(out, "", section, todoRevisionField);
  // Built once, because the translated items refer to the same assignees.
  AssigneeNames names = assigneeNames(objectItems(section.get("todoAssignees")));
  writeTodo(out, objectItems(section.get("todo")), names);
  ObjectItems translated = objectItems(section.get("translatedTodo"));
  // Tested after filtering, so a list such as [1, null] writes no "Translation" heading.
  if (translated.empty()) return;
  out.append("Translation\n");
  writeTodo(out, translated, names);
}

void writeOutlineBody(TextBuffer& out, JsonObject section) {
  writeTimedItems(out, objectItems(section.get("outline")), "start", "theme", "overview");
  ObjectItems translated = objectItems(section.get("translatedOutline"));
  if (translated.empty()) return;
  out.append("Translation\n");
  writeTimedItems(out, translated, "start", "theme", "overview");
}

void writeTranscriptBody(TextBuffer& out, JsonObject section, JsonDocument& document) {
  JsonValue segments = section.get("segments");
  if (!segments.isArray()) return;
  // Each segment is written in full before the next is read, and none may be read again after the
  // loop.
  for (JsonValue segment : document.readOnce(segments.asArray())) {
    if (segment.isObject()) writeSegment(out, segment.asObject());
  }
}

}  // namespace pv
