// The streaming JSON reader against a plain recursive decoder of the same
// rules. The first byte picks the reader's buffer size and the size of the
// pieces in which the source hands out the rest of the input (see
// readShapeFor); the rest is read as a stream of values. Read in that shape,
// in the program's own shape, lent in place as views that the input's own
// bytes cut (see lentCuts) and by parseJson, the input must give the
// reference's values and its outcome, a clean end or an error.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/io.h"
#include "fuzz_support.h"
#include "json/document.h"
#include "json/reader.h"
#include "json/value.h"
#include "testing/lending_source.h"

namespace pv::fuzz {
namespace {

// The client reads one envelope and tests for a clean end after it; a few
// values in a row are enough to cover reading on after a value.
constexpr int kMaxValues = 8;

// What reading a whole stream gave: the documents of the values in order,
// then a clean end or an error (or, after kMaxValues values, neither).
struct Stream {
  std::vector<JsonDocument> values;
  bool cleanEnd = false;
};

Stream readAll(ByteSource& source, std::size_t bufferSize) {
  JsonReader reader(source, bufferSize);
  Stream stream;
  for (int i = 0; i < kMaxValues; ++i) {
    Result<std::optional<JsonDocument>> next = reader.next();
    if (!next.ok()) return stream;
    if (!next->has_value()) {
      stream.cleanEnd = true;
      return stream;
    }
    stream.values.push_back(std::move(**next));
  }
  return stream;
}

Stream readAll(const std::string& text, ReadShape shape) {
  StringSource source(text, shape.chunk);
  return readAll(source, shape.bufferSize);
}

// Where views of `text` end when it is lent: each view is as long as the
// byte that begins it says, from 1 to 256 bytes and at most `chunk`, so that
// the fuzzer cuts tokens where it likes.
std::vector<std::size_t> lentCuts(std::string_view text, std::size_t chunk) {
  std::vector<std::size_t> cuts;
  const std::size_t longest = std::min<std::size_t>(chunk, 256);
  for (std::size_t at = 0; at < text.size();) {
    at += 1 + static_cast<unsigned char>(text[at]) % longest;
    cuts.push_back(at);
  }
  return cuts;
}

// A value of the reference decoder.
struct RefValue {
  JsonValue::Kind kind = JsonValue::Kind::Null;
  bool boolean = false;
  std::string text;  // a number's literal or a string's decoded text
  std::vector<RefValue> elements;
  // Members in ascending byte order of their keys, each key once: the keys,
  // and the values in the same order.
  std::vector<std::string> keys;
  std::vector<RefValue> values;
};

// A recursive decoder of a stream of JSON values (RFC 8259), with the
// reader's documented choices: a byte that begins no valid UTF-8 sequence
// decodes to U+FFFD, and so does an escaped surrogate that is not part of a
// pair; a key repeated in an object keeps its last value; a value may follow
// the previous one without white space between them. It follows nesting only
// up to a depth of its own, past which it gives up: the reader's limit of
// 10000 levels lies beyond it.
class ReferenceDecoder {
 public:
  enum class Outcome { Value, End, Error, GaveUp };

  explicit ReferenceDecoder(std::string_view text) : text_(text) {}

  Outcome next(RefValue& value) {
    skipSpace();
    if (at_ == text_.size()) return Outcome::End;
    gaveUp_ = false;
    if (parseValue(value, 0)) return Outcome::Value;
    return gaveUp_ ? Outcome::GaveUp : Outcome::Error;
  }

 private:
  static constexpr std::size_t kOwnDepth = 300;

  bool atEnd() const { return at_ == text_.size(); }
  unsigned char peek() const { return static_cast<unsigned char>(text_[at_]); }
  bool peekIs(char c) const { return !atEnd() && text_[at_] == c; }
  bool peekIsDigit() const { return !atEnd() && peek() >= '0' && peek() <= '9'; }

  void skipSpace() {
    while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) {
      ++at_;
    }
  }

  // `depth` counts the arrays and objects around the value.
  bool parseValue(RefValue& out, std::size_t depth) {
    if (atEnd()) return false;
    switch (peek()) {
      case '[':
      case '{':
        if (depth == kOwnDepth) {
          gaveUp_ = true;
          return false;
        }
        return peek() == '[' ? parseArray(out, depth) : parseObject(out, depth);
      case '"':
        out.kind = JsonValue::Kind::String;
        return parseString(out.text);
      case 't':
        out.kind = JsonValue::Kind::Bool;
        out.boolean = true;
        return parseWord("true");
      case 'f':
        out.kind = JsonValue::Kind::Bool;
        return parseWord("false");
      case 'n':
        out.kind = JsonValue::Kind::Null;
        return parseWord("null");
      default:
        out.kind = JsonValue::Kind::Number;
        return parseNumber(out.text);
    }
  }

  bool parseWord(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?, taken greedily: a "."
  // or an exponent mark must be followed by what completes it, and a digit
  // after a leading 0 is an error rather than the start of another value.
  bool parseNumber(std::string& out) {
    const std::size_t start = at_;
    if (peekIs('-')) ++at_;
    if (peekIs('0')) {
      ++at_;
      if (peekIsDigit()) return false;
    } else if (peekIsDigit()) {
      while (peekIsDigit()) ++at_;
    } else {
      return false;
    }
    if (peekIs('.')) {
      ++at_;
      if (!peekIsDigit()) return false;
      while (peekIsDigit()) ++at_;
    }
    if (peekIs('e') || peekIs('E')) {
      ++at_;
      if (peekIs('+') || peekIs('-')) ++at_;
      if (!peekIsDigit()) return false;
      while (peekIsDigit()) ++at_;
    }
    out = std::string(text_.substr(start, at_ - start));
    return true;
  }

  static void appendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xc0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xe0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (code & 0x3f));
    } else {
      out += static_cast<char>(0xf0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (code & 0x3f));
    }
  }

  // The code unit of "\uXXXX" at `at`, or -1 when there is none.
  int escapedUnitAt(std::size_t at) const {
    if (text_.size() - at < 6 || text_[at] != '\\' || text_[at + 1] != 'u') return -1;
    int unit = 0;
    for (std::size_t k = at + 2; k < at + 6; ++k) {
      const char c = text_[k];
      int digit;
      if (c >= '0' && c <= '9') {
        digit = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
      } else {
        return -1;
      }
      unit = unit * 16 + digit;
    }
    return unit;
  }

  bool parseString(std::string& out) {
    ++at_;  // the opening quotation mark
    out.clear();
    for (;;) {
      if (atEnd()) return false;
      const unsigned char c = peek();
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c < 0x20) return false;
      if (c != '\\') {
        const std::size_t length = utf8Length(text_, at_);
        if (length == 0) {
          out += "\xef\xbf\xbd";
          ++at_;
        } else {
          out += text_.substr(at_, length);
          at_ += length;
        }
        continue;
      }
      if (text_.size() - at_ < 2) return false;
      const char kind = text_[at_ + 1];
      const std::string_view simple = "\"\\/bfnrt";
      const std::string_view decoded = "\"\\/\b\f\n\r\t";
      if (std::size_t which = simple.find(kind); which != std::string_view::npos) {
        out += decoded[which];
        at_ += 2;
        continue;
      }
      if (kind != 'u') return false;
      const int unit = escapedUnitAt(at_);
      if (unit < 0) return false;
      at_ += 6;
      if (unit >= 0xd800 && unit <= 0xdbff) {
        const int low = escapedUnitAt(at_);
        if (low >= 0xdc00 && low <= 0xdfff) {
          at_ += 6;
          appendUtf8(out, 0x10000 + ((static_cast<std::uint32_t>(unit) - 0xd800) << 10) +
                              (static_cast<std::uint32_t>(low) - 0xdc00));
          continue;
        }
      }
      const bool surrogate = unit >= 0xd800 && unit <= 0xdfff;
      appendUtf8(out, surrogate ? 0xfffd : static_cast<std::uint32_t>(unit));
    }
  }

  bool parseArray(RefValue& out, std::size_t depth) {
    out.kind = JsonValue::Kind::Array;
    ++at_;
    skipSpace();
    if (peekIs(']')) {
      ++at_;
      return true;
    }
    for (;;) {
      skipSpace();
      out.elements.emplace_back();
      if (!parseValue(out.elements.back(), depth + 1)) return false;
      skipSpace();
      if (peekIs(']')) {
        ++at_;
        return true;
      }
      if (!peekIs(',')) return false;
      ++at_;
    }
  }

  bool parseObject(RefValue& out, std::size_t depth) {
    out.kind = JsonValue::Kind::Object;
    ++at_;
    skipSpace();
    std::vector<std::string> keys;
    std::vector<RefValue> values;
    if (peekIs('}')) {
      ++at_;
      return true;
    }
    for (;;) {
      skipSpace();
      if (!peekIs('"')) return false;
      keys.emplace_back();
      if (!parseString(keys.back())) return false;
      skipSpace();
      if (!peekIs(':')) return false;
      ++at_;
      skipSpace();
      values.emplace_back();
      if (!parseValue(values.back(), depth + 1)) return false;
      skipSpace();
      if (peekIs('}')) {
        ++at_;
        break;
      }
      if (!peekIs(',')) return false;
      ++at_;
    }
    // The last of equal keys wins: in a stable sort, the last of each run.
    std::vector<std::size_t> order(keys.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    for (std::size_t i = 0; i < order.size(); ++i) {
      if (i + 1 < order.size() && keys[order[i + 1]] == keys[order[i]]) continue;
      out.keys.push_back(std::move(keys[order[i]]));
      out.values.push_back(std::move(values[order[i]]));
    }
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  bool gaveUp_ = false;
};

// What the reference made of a stream: its values, then how it stopped.
struct RefStream {
  std::vector<RefValue> values;
  ReferenceDecoder::Outcome last = ReferenceDecoder::Outcome::Value;
};

RefStream referenceStream(std::string_view text) {
  ReferenceDecoder decoder(text);
  RefStream stream;
  for (int i = 0; i < kMaxValues; ++i) {
    RefValue value;
    stream.last = decoder.next(value);
    if (stream.last != ReferenceDecoder::Outcome::Value) return stream;
    stream.values.push_back(std::move(value));
  }
  return stream;
}

bool sameAsReference(const RefValue& want, JsonValue got) {
  if (want.kind != got.kind()) return false;
  switch (want.kind) {
    case JsonValue::Kind::Null:
      return true;
    case JsonValue::Kind::Bool:
      return want.boolean == got.asBool();
    case JsonValue::Kind::Number:
      return want.text == got.numberText().view();
    case JsonValue::Kind::String:
      return want.text == got.asString();
    case JsonValue::Kind::Array: {
      const JsonArray array = got.asArray();
      if (array.size() != want.elements.size()) return false;
      for (std::size_t i = 0; i < array.size(); ++i) {
        if (!sameAsReference(want.elements[i], array[i])) return false;
      }
      return true;
    }
    case JsonValue::Kind::Object: {
      const JsonObject object = got.asObject();
      if (object.size() != want.keys.size()) return false;
      std::size_t i = 0;
      for (JsonObject::Member member : object) {
        if (member.key != want.keys[i]) return false;
        if (!sameAsReference(want.values[i], member.value)) return false;
        ++i;
      }
      return true;
    }
  }
  return false;
}

void checkAgainstReference(const Stream& got, const RefStream& want) {
  using Outcome = ReferenceDecoder::Outcome;
  const std::size_t known = want.values.size();
  require(got.values.size() >= known, "the reader reads every value the reference reads");
  for (std::size_t i = 0; i < known; ++i) {
    require(sameAsReference(want.values[i], got.values[i].root()), "values equal the reference's");
  }
  switch (want.last) {
    case Outcome::GaveUp:
      return;  // deeper than the reference follows
    case Outcome::Value:
      require(got.values.size() == known && !got.cleanEnd, "as many values as the reference");
      return;
    case Outcome::End:
      require(got.values.size() == known && got.cleanEnd, "a clean end where the reference ends");
      return;
    case Outcome::Error:
      require(got.values.size() == known && !got.cleanEnd, "an error where the reference fails");
      return;
  }
}

// What the reference leaves unchecked: the kinds of text the reader makes.
bool isNumberLiteral(std::string_view text) {
  std::size_t i = 0;
  auto digits = [&] {
    std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i - start;
  };
  if (i < text.size() && text[i] == '-') ++i;
  if (i < text.size() && text[i] == '0') {
    ++i;
  } else if (digits() == 0) {
    return false;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (digits() == 0) return false;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == text.size();
}

void checkDecoded(JsonValue value) {
  std::vector<JsonValue> pending{value};
  while (!pending.empty()) {
    const JsonValue current = pending.back();
    pending.pop_back();
    if (current.isString()) {
      require(isValidUtf8(current.asString()), "strings are valid UTF-8");
    } else if (current.isNumber()) {
      require(isNumberLiteral(current.numberText().view()), "numbers are JSON literals");
    } else if (current.isArray()) {
      for (JsonValue element : current.asArray()) pending.push_back(element);
    } else if (current.isObject()) {
      std::optional<std::string_view> previous;
      for (JsonObject::Member member : current.asObject()) {
        require(isValidUtf8(member.key), "keys are valid UTF-8");
        require(!previous || *previous < member.key, "keys ascending and unique");
        previous = member.key;
        pending.push_back(member.value);
      }
    }
  }
}

}  // namespace
}  // namespace pv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pv::fuzz;
  if (size == 0) return 0;
  const ReadShape shape = readShapeFor(data[0]);
  const std::string text(asText(data + 1, size - 1));

  const RefStream reference = referenceStream(text);
  Stream shaped = readAll(text, shape);
  Stream whole = readAll(text, defaultShape);
  pv::testing::LendingSource lending(text, lentCuts(text, shape.chunk));
  Stream lent = readAll(lending, shape.bufferSize);
  checkAgainstReference(shaped, reference);
  checkAgainstReference(whole, reference);
  checkAgainstReference(lent, reference);

  // Past the reference's depth, the shapes must still agree with each other.
  require(shaped.cleanEnd == whole.cleanEnd, "the shape does not change the outcome");
  require(shaped.values.size() == whole.values.size(), "the shape does not change the count");
  require(lent.cleanEnd == whole.cleanEnd, "lending does not change the outcome");
  require(lent.values.size() == whole.values.size(), "lending does not change the count");
  for (std::size_t i = 0; i < shaped.values.size(); ++i) {
    require(sameValue(shaped.values[i].root(), whole.values[i].root()),
            "the shape does not change values");
    require(sameValue(lent.values[i].root(), whole.values[i].root()),
            "lending does not change values");
    checkDecoded(shaped.values[i].root());
  }

  pv::Result<pv::JsonDocument> single = pv::parseJson(text);
  const bool exactlyOne = whole.values.size() == 1 && whole.cleanEnd;
  require(single.ok() == exactlyOne, "parseJson accepts exactly one value");
  if (single.ok()) {
    require(sameValue(single->root(), whole.values[0].root()), "parseJson agrees with reader");
  }
  return 0;
}
