#include "json/writer.h"

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "core/huge_pages.h"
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

// Counts the bytes that appending would add, through the subset of the
// std::string interface that the writer uses.
class ByteCounter {
 public:
  void append(const char*, std::size_t count) { size_ += count; }
  void append(std::size_t count, char) { size_ += count; }
  ByteCounter& operator+=(char) {
    ++size_;
    return *this;
  }
  ByteCounter& operator+=(std::string_view text) {
    size_ += text.size();
    return *this;
  }
  std::size_t size() const { return size_; }

 private:
  std::size_t size_ = 0;
};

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

// Strings are counted at their raw size plus quotes, without a scan for
// escapes: those are rare, and the slack in the reservation covers them.
template <JsonEscaping escaping>
void appendString(ByteCounter& out, std::string_view text) {
  out.append(2 + text.size(), '"');
}

template <typename Out>
void appendIndent(Out& out, std::size_t depth) {
  out += '\n';
  out.append(2 * depth, ' ');
}

// A non-empty array or object being written, and how many of its elements or
// members are written already.
struct Frame {
  const JsonArray* array;
  const JsonObject* object;
  std::size_t index;
};

// Writes a scalar or empty container whole; a non-empty container gets only
// its opening bracket and a frame for its contents.
template <JsonEscaping escaping, typename Out>
void appendValueStart(Out& out, const JsonValue& value, std::vector<Frame>& stack) {
  switch (value.kind()) {
    case JsonValue::Kind::Null:
      out += "null";
      return;
    case JsonValue::Kind::Bool:
      out += value.asBool() ? "true" : "false";
      return;
    case JsonValue::Kind::Number:
      out += value.numberText();
      return;
    case JsonValue::Kind::String:
      appendString<escaping>(out, value.asString());
      return;
    case JsonValue::Kind::Array:
      if (value.asArray().empty()) {
        out += "[]";
      } else {
        out += '[';
        stack.push_back({&value.asArray(), nullptr, 0});
      }
      return;
    case JsonValue::Kind::Object:
      if (value.asObject().empty()) {
        out += "{}";
      } else {
        out += '{';
        stack.push_back({nullptr, &value.asObject(), 0});
      }
      return;
  }
}

template <JsonEscaping escaping, typename Out>
void appendDocument(Out& out, const JsonValue& value) {
  // An explicit stack rather than recursion, so that the deepest documents the
  // reader admits cannot exhaust the call stack.
  std::vector<Frame> stack;
  appendValueStart<escaping>(out, value, stack);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    std::size_t size = frame.array != nullptr ? frame.array->size() : frame.object->size();
    if (frame.index == size) {
      char closer = frame.array != nullptr ? ']' : '}';
      stack.pop_back();
      appendIndent(out, stack.size());
      out += closer;
      continue;
    }
    if (frame.index > 0) out += ',';
    appendIndent(out, stack.size());
    const JsonValue* element;
    if (frame.array != nullptr) {
      element = &(*frame.array)[frame.index];
    } else {
      const JsonObject::Member& member = *(frame.object->begin() + frame.index);
      appendString<escaping>(out, member.key.view());
      out += ": ";
      element = &member.value;
    }
    ++frame.index;
    appendValueStart<escaping>(out, *element, stack);
  }
  out += '\n';
}

template <JsonEscaping escaping>
void appendReservedDocument(std::string& out, const JsonValue& value) {
  // Measuring first lets the output grow once, to about its final size:
  // documents run to hundreds of megabytes, and every doubling copies them.
  ByteCounter counter;
  appendDocument<escaping>(counter, value);
  out.reserve(out.size() + counter.size() + counter.size() / 8);
  adviseHugePages(out);
  appendDocument<escaping>(out, value);
}

}  // namespace

void appendJsonDocument(std::string& out, const JsonValue& value, JsonEscaping escaping) {
  // Chosen once per document, so that the standard path tests nothing more
  // per character.
  if (escaping == JsonEscaping::TerminalSafe) {
    appendReservedDocument<JsonEscaping::TerminalSafe>(out, value);
  } else {
    appendReservedDocument<JsonEscaping::Standard>(out, value);
  }
}

}  // namespace pv
