#include "json/writer.h"

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "json/utf8.h"

namespace pv {

namespace {

using json_detail::utf8SequenceLength;

using PlainBytes = std::array<bool, 256>;

// Bytes copied as they are; every other byte needs a look of its own.
constexpr PlainBytes plainBytes = [] {
  PlainBytes plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[c] = true;
  for (unsigned char c : {'"', '\\', '<', '>', '&'}) plain[c] = false;
  return plain;
}();

// The same for output to a terminal, which acts on DEL.
constexpr PlainBytes terminalPlainBytes = [] {
  PlainBytes plain = plainBytes;
  plain[0x7f] = false;
  return plain;
}();

template <JsonEscaping escaping>
constexpr const PlainBytes& plainBytesFor =
    escaping == JsonEscaping::TerminalSafe ? terminalPlainBytes : plainBytes;

template <typename Out>
void appendControlEscape(Out& out, unsigned char c) {
  switch (c) {
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
  }
  static constexpr char hex[] = "0123456789abcdef";
  const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xf]};
  out.append(escape, sizeof escape);
}

// The escape for the ASCII byte `c` that is not plain.
template <typename Out>
void appendAsciiEscape(Out& out, unsigned char c) {
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '<':
      out += "\\u003c";
      return;
    case '>':
      out += "\\u003e";
      return;
    case '&':
      out += "\\u0026";
      return;
  }
  appendControlEscape(out, c);
}

bool isLineOrParagraphSeparator(const unsigned char* p) {
  return p[0] == 0xe2 && p[1] == 0x80 && (p[2] == 0xa8 || p[2] == 0xa9);
}

// Whether the two-byte sequence at `p` is U+0080..U+009F.
bool isC1Control(const unsigned char* p) {
  return p[0] == 0xc2 && p[1] < 0xa0;
}

// Whether the valid non-ASCII sequence of `length` bytes at `p` is escaped.
template <JsonEscaping escaping>
bool needsEscape(const unsigned char* p, std::size_t length) {
  if constexpr (escaping == JsonEscaping::TerminalSafe) {
    if (length == 2) return isC1Control(p);
  }
  return length == 3 && isLineOrParagraphSeparator(p);
}

template <JsonEscaping escaping, typename Out>
void appendString(Out& out, std::string_view text) {
  const PlainBytes& plain = plainBytesFor<escaping>;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  out += '"';
  while (p < end) {
    const auto* run = p;
    while (p < end) {
      if (plain[*p]) {
        ++p;
        continue;
      }
      if (*p < 0x80) break;
      std::size_t length = utf8SequenceLength(p, end);
      if (length == 0 || needsEscape<escaping>(p, length)) break;
      p += length;
    }
    out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
    if (p == end) break;
    if (*p < 0x80) {
      appendAsciiEscape(out, *p);
      ++p;
    } else if (utf8SequenceLength(p, end) == 0) {
      out += "\\ufffd";
      ++p;
    } else if (isC1Control(p)) {
      appendControlEscape(out, p[1]);  // U+0080..U+009F: the second byte is the code
      p += 2;
    } else {
      out += p[2] == 0xa8 ? "\\u2028" : "\\u2029";
      p += 3;
    }
  }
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
