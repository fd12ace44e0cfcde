#include "json/writer.h"

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "json/string_escape.h"

namespace pv {

namespace {

template <JsonEscaping escaping, typename Out>
void appendString(Out& out, std::string_view text) {
  out += '"';
  forEachJsonStringRun<escaping>(
      text, [&](std::string_view run) { out.append(run); },
      [&](std::string_view /*raw*/, std::string_view escape) { out.append(escape); });
  out += '"';
}

template <typename Out>
void appendIndent(Out& out, std::size_t depth) {
  out += '\n';
  out.append(2 * depth, ' ');
}

// A non-empty array or object being written: the value that holds it, what is
// written next, and whether this writer may let go of it once written.
struct Frame {
  JsonValue* holder;
  JsonValue* elements;
  JsonObject::iterator members;
  std::size_t index;
  std::size_t size;
  bool object;
  bool owned;
};

// Writes a scalar or empty container whole; a non-empty container gets only
// its opening bracket and a frame for its contents. `owned` says whether the
// container holding `value` is this writer's alone.
template <JsonEscaping escaping>
void appendValueStart(ChunkedText& out, JsonValue& value, bool owned, std::vector<Frame>& stack) {
  switch (value.kind()) {
    case JsonValue::Kind::Null:
      out += "null";
      return;
    case JsonValue::Kind::Bool:
      out += value.asBool() ? "true" : "false";
      return;
    case JsonValue::Kind::Number:
      out += value.numberText().view();
      return;
    case JsonValue::Kind::String:
      appendString<escaping>(out, value.asString());
      return;
    case JsonValue::Kind::Array: {
      JsonArray& array = value.asArray();
      if (array.empty()) {
        out += "[]";
      } else {
        out += '[';
        stack.push_back(
            {&value, array.begin(), {}, 0, array.size(), false, owned && !array.shared()});
      }
      return;
    }
    case JsonValue::Kind::Object: {
      JsonObject& object = value.asObject();
      if (object.empty()) {
        out += "{}";
      } else {
        out += '{';
        stack.push_back(
            {&value, nullptr, object.begin(), 0, object.size(), true, owned && !object.shared()});
      }
      return;
    }
  }
}

template <JsonEscaping escaping>
void appendDocument(ChunkedText& out, JsonValue& root) {
  // An explicit stack rather than recursion, so that the deepest documents the
  // reader admits cannot exhaust the call stack.
  std::vector<Frame> stack;
  appendValueStart<escaping>(out, root, true, stack);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.index == frame.size) {
      char closer = frame.object ? '}' : ']';
      // Written whole: what only this writer holds goes back now.
      if (frame.owned) *frame.holder = JsonValue();
      stack.pop_back();
      appendIndent(out, stack.size());
      out += closer;
      continue;
    }
    if (frame.index > 0) out += ',';
    appendIndent(out, stack.size());
    JsonValue* element;
    if (frame.object) {
      JsonObject::Entry<JsonValue> member = *frame.members;
      ++frame.members;
      appendString<escaping>(out, member.key);
      out += ": ";
      element = &member.value;
    } else {
      element = frame.elements + frame.index;
    }
    ++frame.index;
    appendValueStart<escaping>(out, *element, frame.owned, stack);
  }
  out += '\n';
}

}  // namespace

void appendJsonDocument(ChunkedText& out, JsonValue value, JsonEscaping escaping) {
  // Chosen once per document, so that the standard path tests nothing more
  // per character.
  if (escaping == JsonEscaping::TerminalSafe) {
    appendDocument<JsonEscaping::TerminalSafe>(out, value);
  } else {
    appendDocument<JsonEscaping::Standard>(out, value);
  }
}

}  // namespace pv
