#include "json/reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "testing/lending_source.h"
#include "testing/piece_source.h"

namespace pv {
namespace {

using testing::PieceSource;

inline const Error errTimedOut{"timed out"};

// `inner` between `open` and `close`. Built by appending because g++ 12 at -O3
// warns with a false -Wrestrict inside `"x" + std::string(...) + "y"` (GCC bug
// 105651).
std::string enclosed(char open, std::string_view inner, char close) {
  // Parentheses matter here: braces would pick the initializer-list constructor and give two
  // characters, the first with the code 1.
  std::string out(1, open);
  out += inner;
  out += close;
  return out;
}

// A compact form of a decoded value for comparisons: strings raw between
// quotes, numbers as their text, members in the object's own order.
std::string show(JsonValue value) {
  switch (value.kind()) {
    case JsonValue::Kind::Null:
      return "null";
    case JsonValue::Kind::Bool:
      return value.asBool() ? "true" : "false";
    case JsonValue::Kind::Number:
      return std::string(value.numberText());
    case JsonValue::Kind::String:
      return enclosed('"', value.asString(), '"');
    case JsonValue::Kind::Array: {
      std::string out = "[";
      for (const JsonValue& item : value.asArray()) {
        if (out.size() > 1) out += ",";
        out += show(item);
      }
      return out + "]";
    }
    case JsonValue::Kind::Object: {
      std::string out = "{";
      for (const auto& member : value.asObject()) {
        if (out.size() > 1) out += ",";
        out += std::string(member.key) + ":" + show(member.value);
      }
      return out + "}";
    }
  }
  return "?";
}

// Reads exactly one value and the clean end after it from `source`, through an
// input buffer of `bufferSize` bytes; gives the value's compact form or the
// error message.
std::string decodeOneFrom(ByteSource& source, std::size_t bufferSize) {
  JsonReader reader(source, bufferSize);
  auto first = reader.next();
  if (!first) return "error: " + first.error().message();
  if (!first->has_value()) return "end";
  auto rest = reader.next();
  if (!rest) return "error: " + rest.error().message();
  if (rest->has_value()) return "second value";
  return show((**first).root());
}

// decodeOneFrom `text` served in pieces of `chunk` bytes.
std::string decodeOne(const std::string& text, std::size_t chunk,
                      std::size_t bufferSize = JsonReader::kDefaultBufferSize) {
  StringSource source(text, chunk);
  return decodeOneFrom(source, bufferSize);
}

// Every case is read whole, byte by byte and in odd pieces, through the
// smallest input buffer, an odd one and the default; all must agree.
void expectDecodes(const std::string& text, const std::string& expected) {
  // Three buffer sizes times three piece sizes make nine runs of a case. The 6-byte buffer is
  // shorter than many of the tokens, so these must be put together from several fills.
  for (std::size_t bufferSize :
       {JsonReader::kMinimumBufferSize, std::size_t{11}, JsonReader::kDefaultBufferSize}) {
    for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{64} * 1024}) {
      SCOPED_TRACE("buffer " + std::to_string(bufferSize) + ", chunk " + std::to_string(chunk));
      EXPECT_EQ(decodeOne(text, chunk, bufferSize), expected);
    }
  }
}

// One row of a table. For expectDecodes() the expected text is what decodeOne() returns, errors
// included; in the long-string test both fields are bare string contents without quotes.
struct Case {
  std::string input;
  std::string expected;
};

// Numbers come back character for character: 1.50 keeps its last zero, and the 30-digit integer,
// too large for 64 bits, loses nothing. Members are sorted by the bytes of their keys, so B stands
// before a. A repeated key replaces the earlier value as a whole; two objects under one key are
// not merged.
TEST(JsonReader, DecodesEscapesAndKeepsNumbersAsTheirLiteralText) {
  // The expected text for the escaped NUL holds a real NUL, so it is built with an explicit length
  // of 3; from the plain literal the string would stop after the opening quote.
  const std::vector<Case> cases = {
      {"null", "null"},
      {" \t\r\ntrue\n ", "true"},
      {"false", "false"},
      {"0", "0"},
      {"-0", "-0"},
      {"1.50", "1.50"},
      {"1E+2", "1E+2"},
      {"-12.5e-07", "-12.5e-07"},
      {"123456789012345678901234567890", "123456789012345678901234567890"},
      {"[0,-0.0,10e1]", "[0,-0.0,10e1]"},
      {R"("")", R"("")"},
      {R"("plain text")", R"("plain text")"},
      {R"("\"\\\/\b\f\n\r\t")", "\"\"\\/\b\f\n\r\t\""},
      {R"("\u0041\u00e9\u20AC")", "\"A\xc3\xa9\xe2\x82\xac\""},
      {R"("\u0000")", std::string("\"\0\"", 3)},
      {R"("\ud83d\ude00")", "\"\xf0\x9f\x98\x80\""},
      {"\"caf\xc3\xa9 \xf0\x9f\x98\x80 \x7f\"", "\"caf\xc3\xa9 \xf0\x9f\x98\x80 \x7f\""},
      {" [ ] ", "[]"},
      {" { } ", "{}"},
      {R"([1, [2, {}], "x", [[]]])", R"([1,[2,{}],"x",[[]]])"},
      {R"({"b": 1, "a": [true, null], "B": {"c": "d"}})", R"({B:{c:"d"},a:[true,null],b:1})"},
      {R"({"a": 1, "b": 2, "a": 3})", "{a:3,b:2}"},
      {R"({"a": {"x": 1}, "a": {"y": 2}})", "{a:{y:2}}"},
      {R"({"": 0, "\u0041": 1})", "{:0,A:1}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    expectDecodes(c.input, c.expected);
  }
}

// Invalid bytes are replaced one by one, not as a unit: the cut-off e2 82 before x gives two
// replacement characters. A high surrogate without a low one is replaced alone and what follows is
// decoded anew, so the escapes d83d d83d de00 become one replacement and one emoji.
TEST(JsonReader, ReplacesUnpairedSurrogatesAndInvalidUtf8) {
  const std::string fffd = "\xef\xbf\xbd";
  // The row with ed 9f bf, ee 80 80 and f4 8f bf bf holds U+D7FF, U+E000 and U+10FFFF, the valid
  // neighbours of the surrogates and of the upper limit; they must pass unchanged, while f4 90 80
  // 80, one past the limit, must not.
  const std::vector<Case> cases = {
      {R"("\ud83d")", "\"" + fffd + "\""},
      {R"("\ude00")", "\"" + fffd + "\""},
      {R"("\ud83dx")", "\"" + fffd + "x\""},
      {R"("\ud83d\u0041")", "\"" + fffd + "A\""},
      {R"("\ud83d\n")", "\"" + fffd + "\n\""},
      {R"("\ud83d\ud83d\ude00")", "\"" + fffd + "\xf0\x9f\x98\x80\""},
      {R"("\ude00\ud83d")", "\"" + fffd + fffd + "\""},
      {"\"\xff\"", "\"" + fffd + "\""},
      {"\"\x80 \xbf\"", "\"" + fffd + " " + fffd + "\""},
      {"\"\xc0\xaf\"", "\"" + fffd + fffd + "\""},
      {"\"\xc1\xbf\"", "\"" + fffd + fffd + "\""},
      {"\"\xe0\x80\xaf\"", "\"" + fffd + fffd + fffd + "\""},
      {"\"\xed\xa0\x80\"", "\"" + fffd + fffd + fffd + "\""},
      {"\"\xf0\x80\x80\xaf\"", "\"" + fffd + fffd + fffd + fffd + "\""},
      {"\"\xf4\x90\x80\x80\"", "\"" + fffd + fffd + fffd + fffd + "\""},
      {"\"\xf5\x80\x80\x80\"", "\"" + fffd + fffd + fffd + fffd + "\""},
      {"\"\xe2\x82x\"", "\"" + fffd + fffd + "x\""},
      {"\"a\xc3\"", "\"a" + fffd + "\""},
      {"\"\xf0\x9f\x98\"", "\"" + fffd + fffd + fffd + "\""},
      {"\"\xed\x9f\xbf\xee\x80\x80\xf4\x8f\xbf\xbf\"",
       "\"\xed\x9f\xbf\xee\x80\x80\xf4\x8f\xbf\xbf\""},
      {"{\"k\xff\": 1}", "{k" + fffd + ":1}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    expectDecodes(c.input, c.expected);
  }
}

// Offsets count from 0. A wrong byte is reported where it stands, but a broken literal or escape
// where it begins, so [nul] fails at byte 1. Input that stops between tokens or inside a string or
// number gives its length, as 1. does with 2; inside a literal or an escape it gives the start of
// that, as tru does with 0.
TEST(JsonReader, RejectsInvalidDocuments) {
  const std::vector<Case> cases = {
      {"", "end"},
      {" \t\r\n", "end"},
      {"\xef\xbb\xbf{}", "error: invalid JSON at byte 0: unexpected character"},
      {"\f1", "error: invalid JSON at byte 0: unexpected character"},
      {"// note\n1", "error: invalid JSON at byte 0: unexpected character"},
      {"/* note */ 1", "error: invalid JSON at byte 0: unexpected character"},
      {"[1 /* note */]", "error: invalid JSON at byte 3: expected , or ]"},
      {"01", "error: invalid JSON at byte 1: leading zero in number"},
      {"-01", "error: invalid JSON at byte 2: leading zero in number"},
      {"[00]", "error: invalid JSON at byte 2: leading zero in number"},
      {"1.", "error: invalid JSON at byte 2: unexpected end of input"},
      {"[1.]", "error: invalid JSON at byte 3: invalid number"},
      {"[1.e5]", "error: invalid JSON at byte 3: invalid number"},
      {".5", "error: invalid JSON at byte 0: unexpected character"},
      {"+1", "error: invalid JSON at byte 0: unexpected character"},
      {"-", "error: invalid JSON at byte 1: unexpected end of input"},
      {"[-]", "error: invalid JSON at byte 2: invalid number"},
      {"[1e]", "error: invalid JSON at byte 3: invalid number"},
      {"[1e+]", "error: invalid JSON at byte 4: invalid number"},
      {"[0x10]", "error: invalid JSON at byte 2: expected , or ]"},
      {"NaN", "error: invalid JSON at byte 0: unexpected character"},
      {"-Infinity", "error: invalid JSON at byte 1: invalid number"},
      {"[1,]", "error: invalid JSON at byte 3: unexpected character"},
      {"[,1]", "error: invalid JSON at byte 1: unexpected character"},
      {R"({"a":1,})", "error: invalid JSON at byte 7: expected a string key"},
      {"[1 2]", "error: invalid JSON at byte 3: expected , or ]"},
      {R"({"a" 1})", "error: invalid JSON at byte 5: expected :"},
      {R"({"a":1 "b":2})", "error: invalid JSON at byte 7: expected , or }"},
      {"{a:1}", "error: invalid JSON at byte 1: expected a string key"},
      {"{1:2}", "error: invalid JSON at byte 1: expected a string key"},
      {R"({"a":})", "error: invalid JSON at byte 5: unexpected character"},
      {"['a']", "error: invalid JSON at byte 1: unexpected character"},
      {"[1}", "error: invalid JSON at byte 2: expected , or ]"},
      {R"({"a":1])", "error: invalid JSON at byte 6: expected , or }"},
      {"]", "error: invalid JSON at byte 0: unexpected character"},
      {"tru", "error: invalid JSON at byte 0: unexpected end of input"},
      {"True", "error: invalid JSON at byte 0: unexpected character"},
      {"[nul]", "error: invalid JSON at byte 1: invalid literal"},
      {"[falsy]", "error: invalid JSON at byte 1: invalid literal"},
      {"[truex]", "error: invalid JSON at byte 5: expected , or ]"},
      {"nulll", "error: invalid JSON at byte 4: unexpected character"},
      {R"("abc)", "error: invalid JSON at byte 4: unexpected end of input"},
      {"\"a\tb\"", "error: invalid JSON at byte 2: control character in string"},
      {std::string("\"a\0\"", 4), "error: invalid JSON at byte 2: control character in string"},
      {"\"\n\"", "error: invalid JSON at byte 1: control character in string"},
      {R"("\q")", "error: invalid JSON at byte 1: invalid escape"},
      {R"("\U0041")", "error: invalid JSON at byte 1: invalid escape"},
      {R"("\u12G4")", "error: invalid JSON at byte 1: invalid \\u escape"},
      {R"("\u12")", "error: invalid JSON at byte 1: invalid \\u escape"},
      {R"("\u12)", "error: invalid JSON at byte 1: unexpected end of input"},
      {R"("\ud83d\uZZZZ")", "error: invalid JSON at byte 7: invalid \\u escape"},
      {"\"\\", "error: invalid JSON at byte 1: unexpected end of input"},
      {"[", "error: invalid JSON at byte 1: unexpected end of input"},
      {"[1", "error: invalid JSON at byte 2: unexpected end of input"},
      {"[1,", "error: invalid JSON at byte 3: unexpected end of input"},
      {R"({"a")", "error: invalid JSON at byte 4: unexpected end of input"},
      {R"({"a":)", "error: invalid JSON at byte 5: unexpected end of input"},
      {R"({"a":1)", "error: invalid JSON at byte 6: unexpected end of input"},
      {"{} x", "error: invalid JSON at byte 3: unexpected character"},
      {"{} {}", "second value"},
      {"1 2", "second value"},
      {"{} {", "error: invalid JSON at byte 4: unexpected end of input"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    expectDecodes(c.input, c.expected);
  }
}

TEST(JsonReader, TellsCleanEndSecondValueAndStrayByteApart) {
  StringSource source("{\"a\":1} \n[2]\t12 \r\n  ");
  JsonReader reader(source);
  std::vector<std::string> seen;
  for (int i = 0; i < 5; ++i) {
    auto value = reader.next();
    ASSERT_TRUE(value) << value.error().message();
    seen.push_back(value->has_value() ? show((**value).root()) : "end");
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"{a:1}", "[2]", "12", "end", "end"}));
}

// The failure comes at the first closing bracket. A reader that went on would complain about the
// second one or decode the last {}; getting the same error back shows that a failed reader stays
// failed.
TEST(JsonReader, KeepsReportingTheFirstError) {
  StringSource source("{} ]] {}");
  JsonReader reader(source);
  ASSERT_TRUE(reader.next());
  auto first = reader.next();
  ASSERT_FALSE(first);
  auto again = reader.next();
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().is(first.error()));
}

TEST(JsonReader, ReturnsReadErrorsWrapped) {
  // A cut-off number cannot be complete: more digits might have followed.
  const std::vector<std::string> cases = {"",        "  ", R"({"a": [1, )",
                                          R"("abc)", "12", R"(["\ud83d)"};
  for (const std::string& text : cases) {
    for (std::size_t chunk : {std::size_t{1}, std::size_t{64} * 1024}) {
      SCOPED_TRACE(text + " in chunks of " + std::to_string(chunk));
      PieceSource source(text, chunk, errTimedOut);
      JsonReader reader(source);
      auto value = reader.next();
      ASSERT_FALSE(value);
      EXPECT_TRUE(value.error().is(errTimedOut));
      EXPECT_NE(value.error().message(), errTimedOut.message());
    }
  }
}

TEST(JsonReader, ReadErrorAfterACompleteValueComesWithTheNextCall) {
  PieceSource source("{\"a\":true} ", 4, errTimedOut);
  JsonReader reader(source);
  auto value = reader.next();
  ASSERT_TRUE(value) << value.error().message();
  ASSERT_TRUE(value->has_value());
  EXPECT_EQ(show((**value).root()), "{a:true}");
  auto rest = reader.next();
  ASSERT_FALSE(rest);
  EXPECT_TRUE(rest.error().is(errTimedOut));
}

// Wraps the number 1 in depth copies of the pair: depth 2 with [ and ] gives [[1]]. The closing
// text is repeated as it stands, so for a pair that opens several levels it must close them in
// reverse order.
std::string nested(std::size_t depth, const std::string& open, const std::string& close) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += open;
  text += "1";
  for (std::size_t i = 0; i < depth; ++i) text += close;
  return text;
}

TEST(JsonReader, LimitsNestingTo10000Levels) {
  struct DepthCase {
    std::string name;
    std::string open;
    std::string close;
  };
  const std::vector<DepthCase> cases = {
      {"arrays", "[", "]"},
      {"objects", "{\"k\":", "}"},
      {"both", "[{\"k\":", "}]"},
  };
  for (const DepthCase& c : cases) {
    SCOPED_TRACE(c.name);
    // One copy of the mixed pair opens an array and an object, so 5000 copies reach the 10000
    // levels that the other two reach with 10000.
    std::size_t levels = c.name == "both" ? 2 : 1;
    for (std::size_t chunk : {std::size_t{1}, std::size_t{64} * 1024}) {
      SCOPED_TRACE("chunk " + std::to_string(chunk));
      StringSource deepest(nested(10000 / levels, c.open, c.close), chunk);
      JsonReader reader(deepest);
      auto value = reader.next();
      ASSERT_TRUE(value) << value.error().message();
      EXPECT_TRUE(value->has_value());
      auto end = reader.next();
      ASSERT_TRUE(end);
      EXPECT_FALSE(end->has_value());
    }
    std::string deeper = enclosed('[', nested(10000 / levels, c.open, c.close), ']');
    auto rejected = parseJson(deeper);
    ASSERT_FALSE(rejected);
    EXPECT_NE(rejected.error().message().find("nesting deeper than 10000 levels"),
              std::string::npos);
  }
  // The empty array in the middle counts as a level too: 9999 + 1 passes, 10000 + 1 does not.
  EXPECT_TRUE(parseJson(std::string(9999, '[') + "[]" + std::string(9999, ']')));
  EXPECT_FALSE(parseJson(std::string(10000, '[') + "[]" + std::string(10000, ']')));
}

TEST(JsonReader, DecodesLongStringsAcrossBufferBoundaries) {
  // Multi-byte characters, escapes and invalid bytes at every offset around
  // the 64 KiB buffer size.
  std::string input = "\"";
  std::string expected;
  const std::vector<Case> pieces = {
      {"abc", "abc"},
      {"\xc3\xa9", "\xc3\xa9"},
      {"\xe2\x82\xac", "\xe2\x82\xac"},
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
      {"\\n", "\n"},
      {"\\ud83d\\ude00", "\xf0\x9f\x98\x80"},
      {"\xff", "\xef\xbf\xbd"},
      {"\xe2\x82", "\xef\xbf\xbd\xef\xbf\xbd"},
  };
  for (std::size_t i = 0; input.size() < std::size_t{3} * 64 * 1024; ++i) {
    const Case& piece = pieces[i % pieces.size()];
    input += piece.input;
    expected += piece.expected;
  }
  input += "\"";
  for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{64} * 1024}) {
    SCOPED_TRACE("chunk " + std::to_string(chunk));
    StringSource source(input, chunk);
    JsonReader reader(source);
    auto value = reader.next();
    ASSERT_TRUE(value) << value.error().message();
    ASSERT_TRUE(value->has_value());
    EXPECT_TRUE((*value)->root().asString() == expected);
  }
}

// Serves `text` in two pieces, cut at `cut`. The room it is given past each
// piece is filled with quotes, as a source may scribble on all of it: a reader
// that looks past what it was handed finds a key's closing quote there.
class CutSource final : public ByteSource {
 public:
  CutSource(std::string_view text, std::size_t cut) : text_(text), cut_(cut) {}
  Result<std::size_t> readSome(char* buffer, std::size_t capacity) override {
    std::size_t end = offset_ < cut_ ? cut_ : text_.size();
    std::size_t count = std::min(capacity, end - offset_);
    std::fill(buffer, buffer + capacity, '"');
    text_.copy(buffer, count, offset_);
    offset_ += count;
    return count;
  }

 private:
  std::string_view text_;
  std::size_t cut_;
  std::size_t offset_ = 0;
};

// Member names and strings longer than the input buffer, alone and repeated
// object after object (where the reader expects the previous object's keys),
// with the input cut at every point: each is read whole, and a stray byte
// after them is still found.
TEST(JsonReader, TokensLongerThanTheBufferAreReadWhole) {
  const std::string name(20, 'k');
  const std::string text(25, 't');
  const std::string document = R"({"list":[{")" + name + R"(":1},{")" + name + R"(":")" + text +
                               R"("}],")" + name + R"(":2})";
  const std::string expected =
      "{" + name + ":2,list:[{" + name + ":1},{" + name + ":\"" + text + "\"}]}";
  for (std::size_t bufferSize : {std::size_t{6}, std::size_t{8}, std::size_t{21}, std::size_t{22},
                                 std::size_t{23}, std::size_t{64}}) {
    for (std::size_t cut = 0; cut <= document.size(); ++cut) {
      SCOPED_TRACE("buffer " + std::to_string(bufferSize) + ", cut at " + std::to_string(cut));
      for (const std::string& tail : {std::string(" "), std::string("  x")}) {
        const std::string input = document + tail;
        CutSource source(input, cut);
        JsonReader reader(source, bufferSize);
        auto value = reader.next();
        ASSERT_TRUE(value) << value.error().message();
        ASSERT_TRUE(value->has_value());
        EXPECT_EQ(show((**value).root()), expected);
        auto rest = reader.next();
        EXPECT_EQ(rest.ok(), tail == " ");
      }
    }
  }
}

// Keys that repeat object after object, where the reader first tries the
// previous object's key, with the input cut at every point: where the cut
// falls just before a key's closing quote, that quote is still to come.
TEST(JsonReader, RepeatedKeysAreReadWholeWhereverTheInputIsCut) {
  const Case cases[] = {
      {R"([{"key":1},{"key":2},{"key":3}])", "[{key:1},{key:2},{key:3}]"},
      {R"([{"key":1},{"keys":2},{"ke":3},{"key":4}])", "[{key:1},{keys:2},{ke:3},{key:4}]"},
      {R"({"a":{"id":1,"n":2},"b":{"id":3,"n":4,"id":5}})", "{a:{id:1,n:2},b:{id:5,n:4}}"},
  };
  for (const Case& c : cases) {
    for (std::size_t bufferSize :
         {JsonReader::kMinimumBufferSize, std::size_t{7}, std::size_t{64}}) {
      for (std::size_t cut = 0; cut <= c.input.size(); ++cut) {
        SCOPED_TRACE(c.input + ", buffer " + std::to_string(bufferSize) + ", cut at " +
                     std::to_string(cut));
        CutSource source(c.input, cut);
        JsonReader reader(source, bufferSize);
        auto value = reader.next();
        ASSERT_TRUE(value) << value.error().message();
        ASSERT_TRUE(value->has_value());
        EXPECT_EQ(show((**value).root()), c.expected);
        auto rest = reader.next();
        ASSERT_TRUE(rest) << rest.error().message();
        EXPECT_FALSE(rest->has_value());
      }
    }
  }
}

// The default buffer's edge with a body as a service could send it: a member
// name of 65,535 bytes in two list entries, then white space past the buffer.
TEST(JsonReader, KeysLongerThanTheDefaultBufferAreReadWhole) {
  // With its closing quote the name fills the 65,536 bytes of the default buffer exactly, and with
  // both quotes it is one byte too long.
  const std::string name(65'535, 'a');
  const std::string document =
      R"({"code":"OK","data":{"list":[{")" + name + R"(":1},{")" + name + R"(":2}]}})";
  const std::string spaces(std::size_t{64} * 1024, ' ');
  EXPECT_EQ(decodeOne(document, std::size_t{64} * 1024),
            "{code:\"OK\",data:{list:[{" + name + ":1},{" + name + ":2}]}}");
  // The spaces alone fill a buffer, so the offset of x is right only if the bytes of used-up
  // buffers are counted.
  EXPECT_EQ(decodeOne(document + spaces + "x", std::size_t{64} * 1024),
            "error: invalid JSON at byte " + std::to_string(document.size() + spaces.size()) +
                ": unexpected character");
}

TEST(JsonReader, KeepsLastDuplicateInLargeObjects) {
  // Keys in descending order, each of them twice; the later value must win.
  std::string input = "{";
  for (int round = 0; round < 2; ++round) {
    for (int key = 99; key >= 0; --key) {
      if (input.size() > 1) input += ",";
      input += "\"k" + std::to_string(key) + "\":" + std::to_string(round * 1000 + key);
    }
  }
  input += "}";
  auto value = parseJson(input);
  ASSERT_TRUE(value) << value.error().message();
  const JsonObject& object = value->root().asObject();
  ASSERT_EQ(object.size(), 100u);
  EXPECT_EQ(object.get("k0").numberText(), "1000");
  EXPECT_EQ(object.get("k99").numberText(), "1099");
  EXPECT_TRUE(std::is_sorted(object.begin(), object.end(),
                             [](const auto& a, const auto& b) { return a.key < b.key; }));
}

TEST(JsonReader, DecodesObjectsOfMoreKeyOrdersThanItRemembers) {
  // Layouts are remembered for some thousands of key orders; past that each
  // object is laid out afresh. Every object has its own order, some repeat a
  // key (the last value wins) and the last ones repeat the first orders.
  constexpr int objects = 6000;
  auto member = [](int object) { return "\"k" + std::to_string(object % 5000) + "\""; };
  std::string input = "[";
  for (int i = 0; i < objects; ++i) {
    if (i > 0) input += ",";
    std::string own = member(i) + ":" + std::to_string(i);
    std::string shared = "\"a\":" + std::to_string(i);
    input += "{";
    input += i % 2 == 0 ? own : shared;
    input += ",";
    input += i % 2 == 0 ? shared : own;
    if (i % 3 == 0) {
      input += ",";
      input += member(i);
      input += ":-";
      input += std::to_string(i);
    }
    input += "}";
  }
  input += "]";
  auto value = parseJson(input);
  ASSERT_TRUE(value) << value.error().message();
  const JsonArray& array = value->root().asArray();
  ASSERT_EQ(array.size(), static_cast<std::size_t>(objects));
  for (int i = 0; i < objects; ++i) {
    SCOPED_TRACE(i);
    const JsonObject& object = array[static_cast<std::size_t>(i)].asObject();
    std::string own = "k" + std::to_string(i % 5000);
    std::string ownValue = (i % 3 == 0 ? "-" : "") + std::to_string(i);
    ASSERT_EQ(object.size(), 2u);
    EXPECT_EQ(object.begin()->key, "a");
    EXPECT_EQ(object.get("a").numberText(), std::to_string(i));
    EXPECT_EQ(object.get(own).numberText(), ownValue);
  }
}

// Blank input, which next() reports as a clean end, is a failure here because one value is
// required. A second value fails as well, be it whole or only begun.
TEST(JsonReader, ParseJsonTakesOneValueAndWhiteSpaceOnly) {
  struct ParseCase {
    std::string input;
    bool ok;
  };
  const std::vector<ParseCase> cases = {
      {" {\"a\": [1]}\n", true},
      {"\"s\"", true},
      {"", false},
      {"  ", false},
      {"1 2", false},
      {"{} x", false},
      {"{}\xef\xbb\xbf", false},
      {"[1] [", false},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(parseJson(c.input).ok(), c.ok);
  }
}

// Reads exactly one value and the clean end after it from `text` lent as
// views cut at `cuts`; gives what decodeOne gives.
std::string decodeLent(const std::string& text, std::vector<std::size_t> cuts,
                       std::size_t bufferSize) {
  testing::LendingSource source(text, std::move(cuts));
  return decodeOneFrom(source, bufferSize);
}

// Tokens of every kind cut by the end of a lent view at every position, once
// and with the rest of the token in views of one to three bytes: the part
// before the cut is carried over, and the value, or the error and its
// position, is the same as read whole.
TEST(JsonReader, TokensCutAtTheEndOfALentViewAreReadWhole) {
  const std::string fffd = "\xef\xbf\xbd";
  const std::vector<Case> cases = {
      {R"(["plain text","",true,false,null])", R"(["plain text","",true,false,null])"},
      {R"(["a\"b\\c\/d\n\t","\u0041\u00e9\u20AC","\ud83d\ude00"])",
       "[\"a\"b\\c/d\n\t\",\"A\xc3\xa9\xe2\x82\xac\",\"\xf0\x9f\x98\x80\"]"},
      {"\"caf\xc3\xa9 \xe2\x82\xac\xf0\x9f\x98\x80\"",
       "\"caf\xc3\xa9 \xe2\x82\xac\xf0\x9f\x98\x80\""},
      {"[\"\xe2\x82x\xff\",\"\\ud83dx\",\"\\ud83d\\u0041\"]",
       "[\"" + fffd + fffd + "x" + fffd + "\",\"" + fffd + "x\",\"" + fffd + "A\"]"},
      {"[-12.5e-07,0,10,1E+2,-0.0]", "[-12.5e-07,0,10,1E+2,-0.0]"},
      {R"([{"name":1,"value":"x"},{"name":2,"value":"y"},{"name":3,"valuf":4}])",
       R"([{name:1,value:"x"},{name:2,value:"y"},{name:3,valuf:4}])"},
      {R"({"a":1,"b":2,"a":{"\u0062":[]}})", "{a:{b:[]},b:2}"},
      {R"([true,tru])", "error: invalid JSON at byte 6: invalid literal"},
      {"[true,nul", "error: invalid JSON at byte 6: unexpected end of input"},
      {R"([1,01])", "error: invalid JSON at byte 4: leading zero in number"},
      {R"([1,2.])", "error: invalid JSON at byte 5: invalid number"},
      {R"(["ab\u12G4"])", "error: invalid JSON at byte 4: invalid \\u escape"},
      {R"(["ab\ud83d\uZZZZ"])", "error: invalid JSON at byte 10: invalid \\u escape"},
      {R"({"name":1,"name" 2})", "error: invalid JSON at byte 17: expected :"},
      {"\"abc\\", "error: invalid JSON at byte 4: unexpected end of input"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    for (std::size_t bufferSize :
         {JsonReader::kMinimumBufferSize, std::size_t{7}, JsonReader::kDefaultBufferSize}) {
      for (std::size_t cut = 1; cut < c.input.size(); ++cut) {
        SCOPED_TRACE("buffer " + std::to_string(bufferSize) + ", cut at " + std::to_string(cut));
        EXPECT_EQ(decodeLent(c.input, {cut}, bufferSize), c.expected);
        for (std::size_t step : {1, 2, 3}) {
          std::vector<std::size_t> cuts;
          for (std::size_t at = cut; at < c.input.size(); at += step) cuts.push_back(at);
          EXPECT_EQ(decodeLent(c.input, cuts, bufferSize), c.expected) << "then every " << step;
        }
      }
    }
  }
}

// A token cut by a lent view may be longer than the buffer: it is read on
// in the next view, not copied whole.
TEST(JsonReader, TokensLongerThanTheBufferAreReadAcrossLentViews) {
  const std::string name(20, 'k');
  const std::string document =
      R"([{")" + name + R"(":1},{")" + name + R"(":12345678901234567890}])";
  const std::string expected = "[{" + name + ":1},{" + name + ":12345678901234567890}]";
  for (std::size_t cut = 1; cut < document.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    EXPECT_EQ(decodeLent(document, {cut}, JsonReader::kMinimumBufferSize), expected);
    EXPECT_EQ(decodeLent(document, {cut, cut + 9}, JsonReader::kMinimumBufferSize), expected);
  }
}

// The digit at `i` of a flat array of tiny values.
char tinyValue(std::size_t i) {
  return static_cast<char>('0' + (i * 7 + i / 10) % 10);
}

// A flat array of millions of one-digit numbers, many times the bytes that
// the value stack keeps above its top, comes back whole and in order: its
// words leave the stack from the top as the array's block takes them, and
// the values read before and after it are untouched.
TEST(JsonReader, ReadsALargeFlatArrayOfTinyValuesBackExactly) {
  const std::size_t count = 1'500'000;
  std::string text = R"({"a": [true, "before"], "levels": [)";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    text += tinyValue(i);
  }
  text += R"(], "z": [[1, 2], "after", 3]})";
  for (std::size_t bufferSize : {std::size_t{64}, std::size_t{256} << 10}) {
    PieceSource source(text, bufferSize);
    JsonReader reader(source, bufferSize);
    Result<std::optional<JsonDocument>> document = reader.next();
    ASSERT_TRUE(document && document->has_value());
    JsonObject root = (*document)->root().asObject();
    JsonArray levels = root.get("levels").asArray();
    ASSERT_EQ(levels.size(), count);
    std::size_t index = 0;
    for (JsonValue value : levels) {
      ASSERT_EQ(value.numberText(), std::string(1, tinyValue(index))) << index;
      ++index;
    }
    EXPECT_EQ(show(root.get("a")), R"([true,"before"])");
    EXPECT_EQ(show(root.get("z")), R"([[1,2],"after",3])");
  }
}

}  // namespace
}  // namespace pv
