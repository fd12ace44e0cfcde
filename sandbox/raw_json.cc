/*
 * Parses JSON text into a tree of RawJson values that keeps each number and string as written, and
 * converts strings between their escaped and decoded forms. Parser walks the text with a single
 * cursor and recurses for nested values; it checks escapes but leaves them undecoded. Decoding
 * waits until stringValue(), textForm() or a key comparison asks for it. RawJson::string() and
 * set() go the other way and escape plain text, so that it is stored in the same form as parsed
 * text.
 */
#include "raw_json.h"

#include <algorithm>
#include <utility>

namespace pv::sandbox {

namespace {

// Data files are small and shallow; the limit keeps a hostile one from
// exhausting the stack.
constexpr int maxDepth = 512;

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the first four characters and ignores what follows, so callers can pass the rest of their
// text. "00fc" gives 252; fewer than four characters or a non-hex digit gives nullopt.
std::optional<unsigned> hex4(std::string_view text) {
  if (text.size() < 4) return std::nullopt;
  unsigned value = 0;
  for (char c : text.substr(0, 4)) {
    int digit = hexValue(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return value;
}

// Splits the code into six-bit groups behind a lead byte that tells the length: 0xFC becomes 0xC3
// 0xBC. Surrogates are not checked here; the caller replaces them first.
void appendUtf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Recursive descent over text_, which is a view, so the text must outlive the parser. On success
// each parse method leaves at_ just past what it read; the ones for a string, array or object
// expect it on the opening character.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  Result<RawJson> document() {
    Result<RawJson> value = parseValue(0);
    if (!value) return value;
    skipSpace();
    if (at_ != text_.size()) return fail("unexpected text after the value");
    return value;
  }

 private:
  Error fail(const std::string& what) const {
    // Counts the line feeds before at_, so the line is that of the failing position, starting from
    // 1; the scan costs time only on failure.
    long line = 1 + std::count(text_.begin(), text_.begin() + static_cast<long>(at_), '\n');
    return Error(what + " at line " + std::to_string(line));
  }

  void skipSpace() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }

  bool consume(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  Result<RawJson> parseValue(int depth) {
    // The outermost value has depth 0, so 513 nested arrays still parse and one more fails.
    if (depth > maxDepth) return fail("nesting too deep");
    skipSpace();
    if (at_ == text_.size()) return fail("unexpected end of text");
    char c = text_[at_];
    if (c == '{') return parseObject(depth);
    if (c == '[') return parseArray(depth);
    if (c == '"') {
      Result<std::string> text = parseString();
      if (!text) return text.error();
      return RawJson::escapedString(std::move(*text));
    }
    if (consume("true")) return RawJson::boolean(true);
    if (consume("false")) return RawJson::boolean(false);
    if (consume("null")) return RawJson();
    return parseNumber();
  }

  Result<RawJson> parseNumber() {
    std::size_t start = at_;
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    // A leading zero ends the integer part, so in "01" the 1 is left over and document() refuses
    // it.
    if (at_ < text_.size() && text_[at_] == '0') {
      ++at_;
    } else if (at_ < text_.size() && isDigit(text_[at_])) {
      while (at_ < text_.size() && isDigit(text_[at_])) ++at_;
    } else {
      return fail("expected a value");
    }
    if (at_ < text_.size() && text_[at_] == '.') {
      ++at_;
      if (at_ == text_.size() || !isDigit(text_[at_])) return fail("malformed number");
      while (at_ < text_.size() && isDigit(text_[at_])) ++at_;
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (at_ == text_.size() || !isDigit(text_[at_])) return fail("malformed number");
      while (at_ < text_.size() && isDigit(text_[at_])) ++at_;
    }
    return RawJson::number(text_.substr(start, at_ - start));
  }

  // The text between the quotes, still escaped, after checking its escapes.
  Result<std::string> parseString() {
    std::size_t start = ++at_;
    while (at_ < text_.size() && text_[at_] != '"') {
      unsigned char c = static_cast<unsigned char>(text_[at_]);
      // The unsigned cast above matters: where char is signed, UTF-8 bytes from 0x80 up would be
      // negative and refused as control characters.
      if (c < 0x20) return fail("control character in a string");
      if (c == '\\') {
        ++at_;
        if (at_ == text_.size()) break;
        char e = text_[at_];
        if (e == 'u') {
          if (!hex4(text_.substr(at_ + 1))) return fail("malformed \\u escape");
          // Moves to the last hex digit; the increment at the end of the loop steps past it.
          at_ += 4;
        } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
          return fail("malformed escape");
        }
      }
      ++at_;
    }
    if (at_ == text_.size()) return fail("unterminated string");
    // The postfix increment yields the position of the closing quote for the length and then steps
    // past it: if the text is "ab" with its quotes, start is 1 and at_ goes from 3 to 4, giving
    // length 2.
    return std::string(text_.substr(start, at_++ - start));
  }

  Result<RawJson> parseArray(int depth) {
    ++at_;
    std::vector<RawJson> items;
    skipSpace();
    // The only place an empty array is accepted. After a comma parseValue() meets the bracket
    // itself and fails, so "[1,]" is refused.
    if (consume("]")) return RawJson::array(std::move(items));
    while (true) {
      Result<RawJson> item = parseValue(depth + 1);
      if (!item) return item;
      items.push_back(std::move(*item));
      skipSpace();
      if (consume("]")) return RawJson::array(std::move(items));
      if (!consume(",")) return fail("expected , or ]");
    }
  }

  Result<RawJson> parseObject(int depth) {
    ++at_;
    std::vector<RawJson::Member> members;
    skipSpace();
    if (consume("}")) return RawJson::object(std::move(members));
    while (true) {
      skipSpace();
      if (at_ == text_.size() || text_[at_] != '"') return fail("expected a member name");
      Result<std::string> key = parseString();
      if (!key) return key.error();
      skipSpace();
      if (!consume(":")) return fail("expected :");
      Result<RawJson> value = parseValue(depth + 1);
      if (!value) return value;
      members.push_back({std::move(*key), std::move(*value)});
      skipSpace();
      if (consume("}")) return RawJson::object(std::move(members));
      if (!consume(",")) return fail("expected , or }");
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

RawJson::RawJson() = default;
RawJson::RawJson(const RawJson& other) = default;
RawJson::RawJson(RawJson&& other) noexcept = default;
RawJson& RawJson::operator=(const RawJson& other) = default;
RawJson& RawJson::operator=(RawJson&& other) noexcept = default;
RawJson::~RawJson() = default;

RawJson RawJson::boolean(bool value) {
  RawJson made;
  made.kind_ = Kind::Bool;
  made.text_ = value ? "true" : "false";
  return made;
}

// The literal is stored unchecked, so it must already be a valid JSON number.
RawJson RawJson::number(std::string_view literal) {
  RawJson made;
  made.kind_ = Kind::Number;
  made.text_ = literal;
  return made;
}

RawJson RawJson::number(long long value) {
  return number(std::to_string(value));
}

RawJson RawJson::string(std::string_view text) {
  return escapedString(escapeJsonString(text));
}

// Takes the text unchecked; an escape cut short shows only later, when stringValue() gives
// nullopt.
RawJson RawJson::escapedString(std::string escaped) {
  RawJson made;
  made.kind_ = Kind::String;
  made.text_ = std::move(escaped);
  return made;
}

RawJson RawJson::array(std::vector<RawJson> items) {
  RawJson made;
  made.kind_ = Kind::Array;
  made.items_ = std::move(items);
  return made;
}

RawJson RawJson::object() {
  return object(std::vector<Member>());
}

RawJson RawJson::object(std::vector<Member> members) {
  RawJson made;
  made.kind_ = Kind::Object;
  made.members_ = std::move(members);
  return made;
}

std::optional<std::string> RawJson::stringValue() const {
  if (kind_ != Kind::String) return std::nullopt;
  return unescapeJsonString(text_);
}

std::string RawJson::textForm() const {
  switch (kind_) {
    case Kind::String:
      return stringValue().value_or("");
    case Kind::Number:
    case Kind::Bool:
      return text_;
    default:
      return "";
  }
}

namespace {

// Without a backslash the escaped and decoded forms are the same, which spares a decoding copy per
// comparison. A key that cannot be decoded gives nullopt and so matches nothing.
bool keyIs(const std::string& escaped, std::string_view key) {
  if (escaped.find('\\') == std::string::npos) return escaped == key;
  return unescapeJsonString(escaped) == key;
}

}  // namespace

// Searches from the back so that the last of several equal keys wins: {"z":1,"z":2} gives 2. The
// pointer goes into members_, so adding or erasing members can leave it dangling.
const RawJson* RawJson::find(std::string_view key) const {
  for (auto member = members_.rbegin(); member != members_.rend(); ++member) {
    if (keyIs(member->key, key)) return &member->value;
  }
  return nullptr;
}

RawJson* RawJson::find(std::string_view key) {
  // as_const picks the const overload; a plain call would recurse forever. Casting const away is
  // fine because this object is not const here.
  return const_cast<RawJson*>(std::as_const(*this).find(key));
}

// Leaves kind_ as it is, so call it on an object.
void RawJson::set(std::string_view key, RawJson value) {
  if (RawJson* existing = find(key)) {
    *existing = std::move(value);
  } else {
    members_.push_back({escapeJsonString(key), std::move(value)});
  }
}

void RawJson::erase(std::string_view key) {
  std::erase_if(members_, [&](const Member& member) { return keyIs(member.key, key); });
}

Result<RawJson> parseRawJson(std::string_view text) {
  return Parser(text).document();
}

std::string escapeJsonString(std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out += hex[byte >> 4];
          out += hex[byte & 0xF];
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::optional<std::string> unescapeJsonString(std::string_view escaped) {
  std::string out;
  out.reserve(escaped.size());
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] != '\\') {
      out += escaped[i];
      continue;
    }
    if (++i == escaped.size()) return std::nullopt;
    switch (escaped[i]) {
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        std::optional<unsigned> code = hex4(escaped.substr(i + 1));
        if (!code) return std::nullopt;
        i += 4;
        // A high surrogate followed by an escaped low one makes one character;
        // a lone surrogate becomes U+FFFD, as a client decodes it.
        if (*code >= 0xD800 && *code < 0xDC00 && escaped.substr(i + 1, 2) == "\\u") {
          std::optional<unsigned> low = hex4(escaped.substr(i + 3));
          if (low && *low >= 0xDC00 && *low < 0xE000) {
            *code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
            i += 6;
          }
        }
        // A joined pair is at least 0x10000 by now, so only unpaired halves are caught.
        if (*code >= 0xD800 && *code < 0xE000) *code = 0xFFFD;
        appendUtf8(out, *code);
        break;
      }
      default:
        out += escaped[i];
    }
  }
  return out;
}

}  // namespace pv::sandbox
