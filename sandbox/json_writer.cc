/*
 * Appends JSON text to the caller's string as the calls arrive. A stack with one level per open
 * array or object tells whether a comma is due and how far to indent, and a flag set by key()
 * makes the next value follow its key directly. Calls must therefore nest properly, with a key
 * before each member's value.
 */
#include "json_writer.h"

namespace pv::sandbox {

void JsonWriter::lineBreak() {
  if (layout_ == Layout::Compact) return;
  out_ += '\n';
  out_.append(2 * levels_.size(), ' ');
}

// For [1,2] the first value finds its level empty and writes no comma; the second finds it filled
// and does.
void JsonWriter::beforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& level = levels_.back();
  if (!level.empty) out_ += ',';
  level.empty = false;
  lineBreak();
}

void JsonWriter::open(char bracket, bool object) {
  beforeValue();
  out_ += bracket;
  levels_.push_back({object});
}

void JsonWriter::close(char bracket) {
  // The level is popped before the line break so that the bracket is indented like the line that
  // opened it. An empty container gets no break and stays "[]" or "{}".
  bool empty = levels_.back().empty;
  levels_.pop_back();
  if (!empty) lineBreak();
  out_ += bracket;
}

void JsonWriter::key(std::string_view escaped) {
  Level& level = levels_.back();
  if (!level.empty) out_ += ',';
  level.empty = false;
  lineBreak();
  out_ += '"';
  out_ += escaped;
  out_ += layout_ == Layout::Compact ? "\":" : "\": ";
  afterKey_ = true;
}

void JsonWriter::escapedString(std::string_view escaped) {
  beforeValue();
  out_ += '"';
  out_ += escaped;
  out_ += '"';
}

void JsonWriter::string(std::string_view text) {
  escapedString(escapeJsonString(text));
}

void JsonWriter::literal(std::string_view text) {
  beforeValue();
  out_ += text;
}

// Recurses once per nesting level. Strings and keys are passed on as already escaped; escaping
// them again would change their spelling.
void JsonWriter::value(const RawJson& value) {
  switch (value.kind()) {
    case RawJson::Kind::Null:
      literal("null");
      return;
    case RawJson::Kind::Bool:
    case RawJson::Kind::Number:
      literal(value.literal());
      return;
    case RawJson::Kind::String:
      escapedString(value.literal());
      return;
    case RawJson::Kind::Array:
      beginArray();
      for (const RawJson& item : value.items()) this->value(item);
      endArray();
      return;
    case RawJson::Kind::Object:
      beginObject();
      for (const RawJson::Member& member : value.members()) {
        key(member.key);
        this->value(member.value);
      }
      endObject();
      return;
  }
}

void JsonWriter::finish() {
  if (layout_ == Layout::Indented) out_ += '\n';
}

std::string jsonText(const RawJson& value, Layout layout) {
  std::string out;
  JsonWriter writer(out, layout);
  writer.value(value);
  writer.finish();
  return out;
}

}  // namespace pv::sandbox
