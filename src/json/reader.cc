#include "json/reader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ascii.h"
#include "core/utf8.h"
#include "json/document_builder.h"
#include "json/token_rules.h"
#include "memory/word_stack.h"

namespace pv {

namespace {

using namespace json_detail;
using utf8::sequenceLength;

constexpr std::size_t maxDepth = 10000;
constexpr std::string_view replacementCharacter = "\xef\xbf\xbd";

}  // namespace

class JsonReader::Impl {
  using KeyId = DocumentBuilder::KeyId;

 public:
  Impl(ByteSource& source, std::size_t bufferSize)
      : source_(source),
        capacity_(std::max(bufferSize, kMinimumBufferSize)),
        buffer_(new unsigned char[capacity_]),
        cur_(buffer_.get()),
        end_(buffer_.get()) {}

  Result<std::optional<JsonDocument>> next() {
    if (error_) return *error_;
    if (!skipSpace()) {
      if (error_) return *error_;
      return std::optional<JsonDocument>();
    }
    JsonDocument document;
    DocumentBuilder builder(document);
    builder_ = &builder;
    // Key ids are the builder's own.
    previousKeys_.clear();
    Word root = nullWord;
    bool parsed = parseValue(root);
    builder_ = nullptr;
    if (!parsed) {
      frames_.clear();
      values_.truncate(0);
      keys_.clear();
      return *error_;
    }
    builder.finish(root);
    return std::optional<JsonDocument>(std::move(document));
  }

 private:
  // An array or object whose elements or members are being read: their values
  // sit on `values_` from `start` on, and the keys of an object's members on
  // `keys_` from `keyStart` on.
  struct Frame {
    bool object;
    std::size_t start;
    std::size_t keyStart;
  };
  enum class Step { Failed, Opened, Complete };

  // Input.
  //
  // The bytes at cur_ are the source's own where it lends them (see
  // ByteSource::readView), and otherwise read into buffer_. Only a token that
  // the end of those bytes cuts is carried: what is left of it moves to the
  // front of buffer_, and just the bytes that complete it are copied after it.

  std::size_t buffered() const { return static_cast<std::size_t>(end_ - cur_); }

  // Makes at least `wanted` bytes available at `cur_` unless the input ends
  // first; returns whether it did. A read error is recorded and ends the input.
  // Callers never want more than the buffer holds; the source is never asked
  // for nothing. Pointers into the input, other than cur_ and end_, do not
  // hold across the call.
  bool fill(std::size_t wanted) {
    if (cur_ == end_ && !ended_) {
      Result<std::string_view> view =
          source_.readView(reinterpret_cast<char*>(buffer_.get()), capacity_);
      if (!view) {
        endWith(view.error());
      } else if (view->empty()) {
        ended_ = true;
      } else {
        cur_ = reinterpret_cast<const unsigned char*>(view->data());
        end_ = cur_ + view->size();
        received_ += view->size();
        if (buffered() >= wanted) return true;
      }
    }
    std::size_t kept = buffered();
    std::memmove(buffer_.get(), cur_, kept);
    cur_ = buffer_.get();
    end_ = buffer_.get() + kept;
    while (buffered() < std::min(wanted, capacity_) && !ended_) {
      std::size_t room = std::min(wanted, capacity_) - buffered();
      Result<std::size_t> count =
          source_.read(reinterpret_cast<char*>(buffer_.get() + buffered()), room);
      if (!count) {
        endWith(count.error());
      } else if (*count == 0) {
        ended_ = true;
      } else {
        end_ += std::min(*count, room);
        received_ += std::min(*count, room);
      }
    }
    return buffered() >= wanted;
  }

  // Ends the input at a read error.
  void endWith(const Error& error) {
    if (!error_) error_ = error.wrap("could not read the JSON input");
    ended_ = true;
  }

  bool available(std::size_t wanted) { return buffered() >= wanted || fill(wanted); }

  // Records the first error; later ones are consequences of it.
  bool fail(std::string_view what) {
    if (!error_) {
      std::uint64_t offset = received_ - buffered();
      error_ = Error("invalid JSON at byte " + std::to_string(offset) + ": " + std::string(what));
    }
    return false;
  }
  bool failEnd() { return fail("unexpected end of input"); }

  // Skips white space; returns whether a byte follows it.
  bool skipSpace() {
    for (;;) {
      while (cur_ < end_ && isSpace(*cur_)) ++cur_;
      if (cur_ < end_) return true;
      if (!fill(1)) return false;
    }
  }

  bool skipSpaceBeforeMore() { return skipSpace() || failEnd(); }

  // Values.

  bool parseValue(Word& result) {
    for (;;) {
      Step step = beginValue(result);
      if (step == Step::Failed) return false;
      if (step == Step::Opened) continue;
      // Close every container that ends here, up to one that has more to read.
      for (;;) {
        if (frames_.empty()) return true;
        const Frame top = frames_.back();
        if (!skipSpaceBeforeMore()) return false;
        unsigned char c = *cur_;
        if (c == static_cast<unsigned char>(top.object ? '}' : ']')) {
          ++cur_;
          Word closed = closeContainer();
          slot(result) = closed;
          continue;
        }
        if (c != ',') return fail(top.object ? "expected , or }" : "expected , or ]");
        ++cur_;
        if (!skipSpaceBeforeMore()) return false;
        if (top.object && !beginMember()) return false;
        break;
      }
    }
  }

  // Where the value being read goes: the pending member of the innermost
  // object, a new element of the innermost array, or the result.
  Word& slot(Word& result) {
    if (frames_.empty()) return result;
    if (frames_.back().object) return values_.back();
    return values_.push();
  }

  // Reads the value at `cur_` into its slot, or, for a non-empty array or
  // object, only its opening up to the start of its first element.
  Step beginValue(Word& result) {
    switch (*cur_) {
      case '[':
      case '{':
        return openContainer(result);
      case '"': {
        std::string_view text;
        if (!parseString(text)) return Step::Failed;
        slot(result) = builder_->string(text);
        return Step::Complete;
      }
      case 't':
        return parseLiteral("true", result, trueWord);
      case 'f':
        return parseLiteral("false", result, falseWord);
      case 'n':
        return parseLiteral("null", result, nullWord);
      default: {
        if (*cur_ != '-' && !isDigit(*cur_)) {
          fail("unexpected character");
          return Step::Failed;
        }
        scratch_.clear();
        if (!parseNumber(scratch_)) return Step::Failed;
        slot(result) = builder_->number(scratch_);
        return Step::Complete;
      }
    }
  }

  Step openContainer(Word& result) {
    bool object = *cur_ == '{';
    if (frames_.size() == maxDepth) {
      fail("nesting deeper than 10000 levels");
      return Step::Failed;
    }
    ++cur_;
    if (!skipSpaceBeforeMore()) return Step::Failed;
    if (*cur_ == static_cast<unsigned char>(object ? '}' : ']')) {
      ++cur_;
      // An empty container has no block.
      slot(result) = object ? objectForm : arrayForm;
      return Step::Complete;
    }
    frames_.push_back({object, values_.size(), keys_.size()});
    if (object && !beginMember()) return Step::Failed;
    return Step::Opened;
  }

  // Reads a member's key and colon, up to the start of its value.
  bool beginMember() {
    if (*cur_ != '"') return fail("expected a string key");
    std::optional<KeyId> guess = guessKey();
    if (guess && takeRawKey(*guess)) {
      keys_.push_back(*guess);
    } else {
      std::string_view text;
      if (!parseString(text)) return false;
      keys_.push_back(builder_->key(text, keys_.size() - frames_.back().keyStart));
    }
    values_.push();
    if (!skipSpaceBeforeMore()) return false;
    if (*cur_ != ':') return fail("expected :");
    ++cur_;
    return skipSpaceBeforeMore();
  }

  // The key that the member being read most likely has: the key at its place
  // in the last object closed at the same depth. Word timings and list
  // entries repeat their keys object after object.
  std::optional<KeyId> guessKey() const {
    std::size_t depth = frames_.size();
    std::size_t index = keys_.size() - frames_.back().keyStart;
    if (depth >= previousKeys_.size() || index >= previousKeys_[depth].size()) return {};
    return previousKeys_[depth][index];
  }

  // Takes the key at `cur_` when it is `id` written without escapes, which is
  // then known without decoding or looking it up.
  bool takeRawKey(KeyId id) {
    std::optional<std::string_view> text = builder_->plainKey(id);
    // A key longer than the buffer, unless the input holds it whole already,
    // is read as any other string.
    std::size_t length = text ? text->size() + 2 : 0;
    if (!text || (buffered() < length && (length > capacity_ || !fill(length)))) return false;
    if (std::memcmp(cur_ + 1, text->data(), text->size()) != 0 || cur_[text->size() + 1] != '"') {
      return false;
    }
    cur_ += text->size() + 2;
    return true;
  }

  Word closeContainer() {
    Frame frame = frames_.back();
    if (frame.object) {
      std::size_t depth = frames_.size();
      if (previousKeys_.size() <= depth) previousKeys_.resize(depth + 1);
      previousKeys_[depth].assign(keys_.begin() + static_cast<std::ptrdiff_t>(frame.keyStart),
                                  keys_.end());
    }
    frames_.pop_back();
    // An array's block takes its words off the stack.
    if (!frame.object) return builder_->array(values_, frame.start);
    std::size_t count = values_.size() - frame.start;
    Word closed =
        builder_->object(keys_.data() + frame.keyStart, values_.data() + frame.start, count);
    values_.truncate(frame.start);
    keys_.resize(frame.keyStart);
    return closed;
  }

  Step parseLiteral(std::string_view word, Word& result, Word value) {
    available(word.size());
    std::size_t present = std::min(buffered(), word.size());
    if (std::memcmp(cur_, word.data(), present) != 0) {
      fail("invalid literal");
      return Step::Failed;
    }
    if (present < word.size()) {
      failEnd();
      return Step::Failed;
    }
    cur_ += word.size();
    slot(result) = value;
    return Step::Complete;
  }

  bool parseNumber(std::string& text) {
    NumberState state = NumberState::Start;
    const unsigned char* run = cur_;
    for (;;) {
      if (cur_ == end_) {
        text.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(cur_ - run));
        bool more = fill(1);
        run = cur_;
        // A read error leaves it open whether more digits would have followed.
        if (error_) return false;
        if (!more) break;
      }
      NumberState following = advanceNumber(state, *cur_);
      if (following == NumberState::End) break;
      state = following;
      ++cur_;
    }
    text.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(cur_ - run));
    if (state == NumberState::Zero && cur_ < end_ && isDigit(*cur_)) {
      return fail("leading zero in number");
    }
    if (isCompleteNumber(state)) return true;
    return cur_ == end_ ? failEnd() : fail("invalid number");
  }

  // Strings.

  // The end of the run of bytes from `cur_` that are taken as they are:
  // printable ASCII and well-formed UTF-8 sequences.
  const unsigned char* plainRunEnd() const {
    const unsigned char* p = cur_;
    while (p < end_) {
      if (plainStringBytes[*p]) {
        ++p;
        continue;
      }
      if (*p < 0x80) break;
      // A sequence cut by the end of the buffer is left to the slow path.
      if (end_ - p < 4 && !ended_) break;
      std::size_t length = sequenceLength(p, end_);
      if (length == 0) break;
      p += length;
    }
    return p;
  }

  // Reads the string at `cur_` into `text`: a view of the input when the
  // string needs no decoding and lies whole before end_, which holds until
  // the next fill; otherwise a view of the decoded text in `scratch_`.
  bool parseString(std::string_view& text) {
    ++cur_;
    const unsigned char* run = plainRunEnd();
    if (run < end_ && *run == '"') {
      text = std::string_view(reinterpret_cast<const char*>(cur_),
                              static_cast<std::size_t>(run - cur_));
      cur_ = run + 1;
      return true;
    }
    scratch_.assign(reinterpret_cast<const char*>(cur_), static_cast<std::size_t>(run - cur_));
    cur_ = run;
    if (!decodeString(scratch_)) return false;
    text = scratch_;
    return true;
  }

  // Decodes the rest of a string from `cur_` into `out`.
  bool decodeString(std::string& out) {
    for (;;) {
      const unsigned char* run = plainRunEnd();
      out.append(reinterpret_cast<const char*>(cur_), static_cast<std::size_t>(run - cur_));
      cur_ = run;
      if (cur_ == end_) {
        if (!fill(1)) return failEnd();
        continue;
      }
      unsigned char c = *cur_;
      if (c == '"') {
        ++cur_;
        return true;
      }
      if (c == '\\') {
        if (!parseEscape(out)) return false;
      } else if (c < 0x20) {
        return fail("control character in string");
      } else {
        available(4);
        std::size_t length = sequenceLength(cur_, end_);
        if (length == 0) {
          out += replacementCharacter;
          ++cur_;
        } else {
          out.append(reinterpret_cast<const char*>(cur_), length);
          cur_ += length;
        }
      }
    }
  }

  bool parseEscape(std::string& out) {
    if (!available(2)) return failEnd();
    char decoded;
    switch (cur_[1]) {
      case '"':
        decoded = '"';
        break;
      case '\\':
        decoded = '\\';
        break;
      case '/':
        decoded = '/';
        break;
      case 'b':
        decoded = '\b';
        break;
      case 'f':
        decoded = '\f';
        break;
      case 'n':
        decoded = '\n';
        break;
      case 'r':
        decoded = '\r';
        break;
      case 't':
        decoded = '\t';
        break;
      case 'u':
        return parseUnicodeEscape(out);
      default:
        return fail("invalid escape");
    }
    out += decoded;
    cur_ += 2;
    return true;
  }

  bool parseUnicodeEscape(std::string& out) {
    bool whole = available(6);
    for (std::size_t i = 2; i < std::min<std::size_t>(buffered(), 6); ++i) {
      if (!ascii::isHexDigit(static_cast<char>(cur_[i]))) return fail("invalid \\u escape");
    }
    if (!whole) return failEnd();
    int unit = hexCodeUnit(cur_ + 2);
    cur_ += 6;
    if (isHighSurrogate(unit)) {
      int low = available(6) && cur_[0] == '\\' && cur_[1] == 'u' ? hexCodeUnit(cur_ + 2) : -1;
      if (isLowSurrogate(low)) {
        cur_ += 6;
        appendUtf8(out, 0x10000 + ((static_cast<std::uint32_t>(unit) - 0xd800) << 10) +
                            (static_cast<std::uint32_t>(low) - 0xdc00));
        return true;
      }
    }
    // A surrogate that is not part of a pair stands for no character.
    if (isHighSurrogate(unit) || isLowSurrogate(unit)) unit = 0xfffd;
    appendUtf8(out, static_cast<std::uint32_t>(unit));
    return true;
  }

  ByteSource& source_;
  const std::size_t capacity_;
  std::unique_ptr<unsigned char[]> buffer_;
  const unsigned char* cur_;
  const unsigned char* end_;
  // Bytes of input up to end_, for error positions.
  std::uint64_t received_ = 0;
  bool ended_ = false;
  std::optional<Error> error_;

  // The builder of the document being read.
  DocumentBuilder* builder_ = nullptr;
  // The keys of the last object closed at each depth, in document order.
  std::vector<std::vector<KeyId>> previousKeys_;
  // Scratch stacks of containers being read, kept across values so that their
  // capacity is reused. The values of a flat array of tiny values are as
  // large as its block, so their stack gives back what it no longer holds.
  std::vector<Frame> frames_;
  WordStack values_;
  std::vector<KeyId> keys_;
  // The text of the string or number being read, kept across values so that
  // its capacity is reused.
  std::string scratch_;
};

JsonReader::JsonReader(ByteSource& source, std::size_t bufferSize)
    : impl_(std::make_unique<Impl>(source, bufferSize)) {}

// Defined here, where Impl is complete.
JsonReader::~JsonReader() = default;

Result<std::optional<JsonDocument>> JsonReader::next() {
  return impl_->next();
}

Result<JsonDocument> parseJson(std::string_view text) {
  ViewSource source(text);
  JsonReader reader(source);
  Result<std::optional<JsonDocument>> value = reader.next();
  if (!value) return value.error();
  if (!value->has_value()) return Error("invalid JSON: no value");
  Result<std::optional<JsonDocument>> rest = reader.next();
  if (!rest) return rest.error();
  if (rest->has_value()) return Error("invalid JSON: more than one value");
  return std::move(**value);
}

}  // namespace pv
