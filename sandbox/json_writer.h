#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "raw_json.h"

namespace pv::sandbox {

// How answers are laid out: compact as the service sends them, or indented by
// two spaces for reading (--indent).
enum class Layout { Compact, Indented };

// Writes one JSON document piece by piece, in the order the calls come, with
// the commas and (when indented) line breaks in between. Large generated
// records are written this way without ever being held as a tree.
class JsonWriter {
 public:
  JsonWriter(std::string& out, Layout layout) : out_(out), layout_(layout) {}

  void beginObject() { open('{', true); }
  void endObject() { close('}'); }
  void beginArray() { open('[', false); }
  void endArray() { close(']'); }
  // The next member's key, given as it appears between the quotes.
  void key(std::string_view escaped);
  // A string whose text is already escaped for JSON.
  void escapedString(std::string_view escaped);
  // A string, escaped here.
  void string(std::string_view text);
  // A number, true, false or null, written as given.
  void literal(std::string_view text);
  void number(long long value) { literal(std::to_string(value)); }
  void boolean(bool value) { literal(value ? "true" : "false"); }
  // A whole value, in its own member order and spelling.
  void value(const RawJson& value);
  // Ends the document: indented documents end with a line feed.
  void finish();

 private:
  struct Level {
    bool object;
    bool empty = true;
  };

  void beforeValue();
  void open(char bracket, bool object);
  void close(char bracket);
  void lineBreak();

  std::string& out_;
  Layout layout_;
  std::vector<Level> levels_;
  bool afterKey_ = false;
};

// `value` as one document in `layout`.
std::string jsonText(const RawJson& value, Layout layout);

}  // namespace pv::sandbox
