#include "json/writer.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/string_escape.h"

namespace pv {

namespace {

// Appends the contents of the string `text`, without its quotes.
template <JsonEscaping escaping>
void appendContents(TextBuffer& out, std::string_view text) {
  forEachEscapeRun<JsonStringPolicy<escaping>>(
      text, [&](std::string_view run) { out.append(run); },
      [&](std::string_view /*raw*/, std::string_view escape) { out.append(escape); });
}

template <JsonEscaping escaping>
void appendString(TextBuffer& out, std::string_view text) {
  out += '"';
  forEachEscapeRun<JsonStringPolicy<escaping>>(
      text, [&](std::string_view run) { out.append(run); },
      [&](std::string_view /*raw*/, std::string_view escape) { out.append(escape); });
  out += '"';
}

void appendIndent(TextBuffer& out, std::size_t depth) {
  out += '\n';
  out.append(2 * depth, ' ');
}

// A non-empty array or object being written: its words, and the names of an
// object's members; what is written next, how many went out; whether the
// filter may leave members out. An array gives back what its written
// elements held.
struct Frame {
  Frame(const json_detail::Word* values, const json_detail::KeyListBlock* names, std::size_t count,
        bool filter, Arena& arena, JsonArray array)
      : words(values), keys(names), size(count), filtered(filter), pass(arena, array) {}

  const json_detail::Word* words;
  const json_detail::KeyListBlock* keys;  // null for an array
  std::size_t index = 0;
  std::size_t size;
  std::size_t written = 0;
  bool filtered;
  ElementPass pass;
};

template <JsonEscaping escaping>
class DocumentWriter {
 public:
  DocumentWriter(TextBuffer& out, Arena& arena, JsonWriteFilter* filter)
      : out_(out), arena_(arena), filter_(filter) {}

  void write(JsonValue root) {
    // An explicit stack rather than recursion, so that the deepest documents
    // the reader admits cannot exhaust the call stack.
    writeValueStart(root);
    while (!stack_.empty()) writeNext(stack_.back());
    out_ += '\n';
  }

 private:
  // Writes one more element or member of `frame`, or closes it.
  void writeNext(Frame& frame) {
    if (frame.keys != nullptr) {
      while (frame.filtered && frame.index < frame.size &&
             filter_->drops(json_detail::keyOf(frame.keys, frame.index))) {
        ++frame.index;
      }
    } else if (frame.index > 0) {
      // The element before was written whole, everything it holds included.
      frame.pass.passed(JsonValue(frame.words + frame.index - 1));
    }
    if (frame.index == frame.size) {
      char closer = frame.keys != nullptr ? '}' : ']';
      bool empty = frame.written == 0;
      stack_.pop_back();
      // An object whose members were all left out reads "{}".
      if (!empty) appendIndent(out_, stack_.size());
      out_ += closer;
      return;
    }
    if (frame.written++ > 0) out_ += ',';
    appendIndent(out_, stack_.size());
    JsonValue value(frame.words + frame.index);
    if (frame.keys != nullptr) {
      appendString<escaping>(out_, json_detail::keyOf(frame.keys, frame.index));
      out_ += ": ";
    }
    ++frame.index;
    writeValueStart(value);
  }

  // Writes a scalar or empty container whole; a non-empty container gets only
  // its opening bracket and a frame for its contents.
  void writeValueStart(JsonValue value) {
    switch (value.kind()) {
      case JsonValue::Kind::Null:
        out_ += "null";
        return;
      case JsonValue::Kind::Bool:
        out_ += value.asBool() ? "true" : "false";
        return;
      case JsonValue::Kind::Number:
        writeNumber(value.numberText().view());
        return;
      case JsonValue::Kind::String:
        writeString(value.asString());
        return;
      case JsonValue::Kind::Array: {
        const auto* block = json_detail::blockOf<json_detail::ArrayBlock>(*value.word());
        if (block == nullptr) {
          out_ += "[]";
          return;
        }
        out_ += '[';
        stack_.emplace_back(json_detail::wordsOf(block), nullptr, block->size, false, arena_,
                            JsonArray(block));
        return;
      }
      case JsonValue::Kind::Object: {
        const auto* block = json_detail::blockOf<json_detail::ObjectBlock>(*value.word());
        if (block == nullptr) {
          out_ += "{}";
          return;
        }
        out_ += '{';
        bool filtered = filter_ != nullptr && filter_->dropsAnyOf(JsonKeyList(block->keys));
        stack_.emplace_back(json_detail::wordsOf(block), block->keys, block->keys->count, filtered,
                            arena_, JsonArray());
        return;
      }
    }
  }

  void writeNumber(std::string_view text) {
    if (filter_ != nullptr) {
      if (std::optional<std::string> changed = filter_->number(text)) {
        appendString<escaping>(out_, *changed);
        return;
      }
    }
    out_ += text;
  }

  void writeString(std::string_view text) {
    if (filter_ == nullptr) {
      appendString<escaping>(out_, text);
    } else {
      writeFilteredString(text);
    }
  }

  void writeFilteredString(std::string_view text) {
    // Escaped once, into the output, where the filter looks at it.
    out_ += '"';
    const std::size_t begin = out_.size();
    appendContents<escaping>(out_, text);
    const std::string_view last = out_.lastBytesAfter(begin);
    std::span<const std::string_view> written(&last, 1);
    std::vector<std::string_view> crossing;  // of a string that crosses a chunk's end
    if (last.size() != out_.size() - begin) {
      crossing = out_.pieces();
      std::size_t skipped = 0;
      while (skipped + crossing.front().size() <= begin) {
        skipped += crossing.front().size();
        crossing.erase(crossing.begin());
      }
      crossing.front().remove_prefix(begin - skipped);
      written = crossing;
    }
    if (std::optional<std::string> changed = filter_->string(text, written)) {
      out_.truncate(begin);
      appendContents<escaping>(out_, *changed);
    }
    out_ += '"';
  }

  TextBuffer& out_;
  Arena& arena_;
  JsonWriteFilter* filter_;
  std::vector<Frame> stack_;
};

}  // namespace

void appendJsonDocument(TextBuffer& out, JsonDocument document, JsonEscaping escaping,
                        JsonWriteFilter* filter) {
  Arena& arena = JsonDocumentAccess::arena(document);
  // Chosen once per document, so that the standard path tests nothing more
  // per character.
  if (escaping == JsonEscaping::TerminalSafe) {
    DocumentWriter<JsonEscaping::TerminalSafe>(out, arena, filter).write(document.root());
  } else {
    DocumentWriter<JsonEscaping::Standard>(out, arena, filter).write(document.root());
  }
}

}  // namespace pv
