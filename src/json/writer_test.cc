/*
 * Compares the writer's output byte for byte with expected text: escaping in both modes, scalars,
 * layout, key order and very deep nesting. Values are built directly or come from `parseJson`, and
 * `document` writes each into a fresh `ChunkedText`, so expected texts include the final line
 * feed. The last test feeds the output back to the reader to show that nothing is lost on the way.
 */
#include "json/writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/reader.h"

namespace pv {
namespace {

// The writer releases unshared containers as it goes, so it must be given a value it may consume.
// Callers that pass an lvalue hand over a copy that shares nothing with theirs, which is why the
// round-trip test can write `*first` twice.
std::string document(JsonValue value, JsonEscaping escaping = JsonEscaping::Standard) {
  ChunkedText out;
  appendJsonDocument(out, std::move(value), escaping);
  return out.text();
}

struct Case {
  std::string input;
  std::string expected;
};

// Bytes that form no valid sequence are replaced one by one: the overlong pair C0 AF gives two
// replacements, the encoded surrogate ED A0 80 three. In E2 80 followed by "<", the cut-off
// sequence must not swallow the "<", which still gets its own escape. U+2027 and U+202A, the
// neighbours of the escaped separators, stay raw.
TEST(JsonWriter, EscapesWhatJsonAndHtmlNeedAndWritesOtherCharactersRaw) {
  // The NUL entry gives its length explicitly, because a string built from the bare literal would
  // end at the NUL and be empty.
  const std::vector<Case> cases = {
      {"plain text", R"("plain text")"},
      {"", R"("")"},
      {"\"", R"("\"")"},
      {"\\", R"("\\")"},
      {"/", R"("/")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\0", 1), R"("\u0000")"},
      {"\x01\x0b\x1f", R"("\u0001\u000b\u001f")"},
      {"a<b>c&d", R"("a\u003cb\u003ec\u0026d")"},
      {"\x7f", "\"\x7f\""},
      {"\xc2\x85\xc2\x9b", "\"\xc2\x85\xc2\x9b\""},
      {"\xc3\xa9", "\"\xc3\xa9\""},
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
      {"\xe2\x80\xa8|\xe2\x80\xa9", R"("\u2028|\u2029")"},
      {"\xe2\x80\xa7\xe2\x80\xaa", "\"\xe2\x80\xa7\xe2\x80\xaa\""},
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},
      {"\xff", R"("\ufffd")"},
      {"a\x80z", R"("a\ufffdz")"},
      {"\xc0\xaf", R"("\ufffd\ufffd")"},
      {"\xe0\x80\xaf", R"("\ufffd\ufffd\ufffd")"},
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},
      {"\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},
      {"\xe2\x80", R"("\ufffd\ufffd")"},
      {"\xe2\x80<", R"("\ufffd\ufffd\u003c")"},
      {"\xf0\x9f\x98", R"("\ufffd\ufffd\ufffd")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(document(JsonValue::string(c.input)), c.expected + "\n");
  }
}

TEST(JsonWriter, TerminalSafeEscapingAlsoEscapesDelAndC1Controls) {
  // The literal before "31mb" is split because a hex escape takes in all hex digits that follow
  // it, so \x9b would otherwise run on into the 31.
  const std::vector<Case> cases = {
      {"plain text", R"("plain text")"},
      {"\x1b]0;title\x07", R"("\u001b]0;title\u0007")"},
      {"\x7f", R"("\u007f")"},
      {"\xc2\x80\xc2\x85\xc2\x9b\xc2\x9f", R"("\u0080\u0085\u009b\u009f")"},
      {"\xc2\xa0\xc2\xa9\xc3\xa9", "\"\xc2\xa0\xc2\xa9\xc3\xa9\""},
      {"a\xc2\x9b"
       "31mb",
       R"("a\u009b31mb")"},
      {"\xc2", R"("\ufffd")"},
      {"\x9b", R"("\ufffd")"},
      {"\xe2\x80\xa8<\x7f", R"("\u2028\u003c\u007f")"},
      {"\xf0\x9f\x98\x80\xc2\x85", "\"\xf0\x9f\x98\x80\\u0085\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(document(JsonValue::string(c.input), JsonEscaping::TerminalSafe), c.expected + "\n");
  }
  // Keys must follow the chosen mode too, as a raw control in a key would reach the terminal just
  // like one in a value.
  JsonObject object;
  object.set("k\x7f\xc2\x9b", JsonValue::string("v"));
  EXPECT_EQ(document(JsonValue::object(std::move(object)), JsonEscaping::TerminalSafe),
            "{\n  \"k\\u007f\\u009b\": \"v\"\n}\n");
}

TEST(JsonWriter, EscapesKeysLikeValues) {
  JsonObject object;
  object.set("<k>\n\xff", JsonValue::string("&"));
  EXPECT_EQ(document(JsonValue::object(std::move(object))),
            "{\n  \"\\u003ck\\u003e\\n\\ufffd\": \"\\u0026\"\n}\n");
}

TEST(JsonWriter, WritesScalarsAndEmptyContainersOnOneLine) {
  const std::vector<std::pair<JsonValue, std::string>> cases = {
      {JsonValue(), "null\n"},
      {JsonValue::boolean(true), "true\n"},
      {JsonValue::boolean(false), "false\n"},
      {JsonValue::number("1.50"), "1.50\n"},
      {JsonValue::number("1e3"), "1e3\n"},
      {JsonValue::number("-0"), "-0\n"},
      {JsonValue::number("1E+2"), "1E+2\n"},
      {JsonValue::string("s"), "\"s\"\n"},
      {JsonValue::array(), "[]\n"},
      {JsonValue::object(JsonObject()), "{}\n"},
  };
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(expected);
    EXPECT_EQ(document(value), expected);
  }
}

TEST(JsonWriter, WritesMembersGivenOutOfOrderByKeyIndentedPerLevel) {
  // Members given out of order; the document lists them by key.
  auto todo = JsonValue::object(JsonObject::fromMembers({
      {"title", JsonValue::string("report")},
      {"done", JsonValue::boolean(false)},
  }));
  auto section = JsonValue::object(JsonObject::fromMembers({
      {"todoRevision", JsonValue::number("3")},
      {"todoAssignees", JsonValue::array()},
      {"todo", JsonValue::array({todo})},
  }));
  EXPECT_EQ(document(section),
            "{\n"
            "  \"todo\": [\n"
            "    {\n"
            "      \"done\": false,\n"
            "      \"title\": \"report\"\n"
            "    }\n"
            "  ],\n"
            "  \"todoAssignees\": [],\n"
            "  \"todoRevision\": 3\n"
            "}\n");
}

TEST(JsonWriter, LaysOutNestedContainers) {
  // Empty containers stay on their parent's line of elements, while a closing bracket returns to
  // the indentation of the line that opened it, here at several depths and with siblings
  // following.
  auto value = parseJson(R"([[], {}, [1, [null]], {"b": {"c": []}, "a": "x"}, -0])");
  // An assertion that ends the test on failure, since the lines below dereference the result.
  ASSERT_TRUE(value) << value.error().message();
  EXPECT_EQ(document(*value),
            "[\n"
            "  [],\n"
            "  {},\n"
            "  [\n"
            "    1,\n"
            "    [\n"
            "      null\n"
            "    ]\n"
            "  ],\n"
            "  {\n"
            "    \"a\": \"x\",\n"
            "    \"b\": {\n"
            "      \"c\": []\n"
            "    }\n"
            "  },\n"
            "  -0\n"
            "]\n");
}

TEST(JsonWriter, OrdersKeysByRawBytes) {
  auto value = parseJson(R"({"b": 1, "\u00e9": 2, "ab": 3, "a": 4, "B": 5, "<": 6})");
  ASSERT_TRUE(value) << value.error().message();
  EXPECT_EQ(document(*value),
            "{\n"
            "  \"\\u003c\": 6,\n"
            "  \"B\": 5,\n"
            "  \"a\": 4,\n"
            "  \"ab\": 3,\n"
            "  \"b\": 1,\n"
            "  \"\xc3\xa9\": 2\n"
            "}\n");
}

TEST(JsonWriter, AppendsToWhatIsThere) {
  ChunkedText out;
  out.append("before ");
  appendJsonDocument(out, JsonValue::array({JsonValue::number("1")}));
  EXPECT_EQ(out.text(), "before [\n  1\n]\n");
}

TEST(JsonWriter, Writes10000Levels) {
  // Indentation grows with depth, so the document runs to some 200 MB.
  const std::size_t depth = 10000;
  auto value = parseJson(std::string(depth - 1, '[') + "[]" + std::string(depth - 1, ']'));
  ASSERT_TRUE(value) << value.error().message();
  std::string expected = "[";
  // Level 0 is already opened above and the innermost level is the empty "[]" below, so this loop
  // covers levels 1 to 9998.
  for (std::size_t level = 1; level < depth - 1; ++level) {
    expected.append("\n").append(2 * level, ' ').append("[");
  }
  expected.append("\n").append(2 * (depth - 1), ' ').append("[]");
  // The test precedes the decrement, so the body sees 9998 down to 0. A condition of `level >= 0`
  // would never fail for an unsigned type.
  for (std::size_t level = depth - 1; level-- > 0;) {
    expected.append("\n").append(2 * level, ' ').append("]");
  }
  expected.append("\n");
  // Compared as a whole without printing both sides on failure.
  EXPECT_TRUE(document(*value) == expected);
}

TEST(JsonWriter, RoundTripsThroughTheReader) {
  const std::vector<std::string> cases = {
      R"({"code": "OK", "data": {"recordingId": "r1", "list": [{"startMs": 180,)"
      R"( "speakerName": "Dana", "text": "us"}, {"n": 1.50e-3, "ok": true, "x": null}]}})",
      R"(["\u003c\u2028\"\\\/\b\f\n\r\t\u0001 \u00e9 \ud83d\ude00 \ud800", "\u007f"])",
      "[\"\xff\xc3\xa9\xe2\x80\xa9\", {\"\": {}, \"k\": [[], [[]]]}, -0.0, 1E-2]",
      R"({"\u001b[2K\u0085": "\u009b31m\u007f\u001b]0;x\u0007", "\u0080": ["\u009f\u00a0"]})",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    auto first = parseJson(text);
    ASSERT_TRUE(first) << first.error().message();
    std::string written = document(*first);
    auto second = parseJson(written);
    ASSERT_TRUE(second) << second.error().message();
    // The input's spacing and key order are not kept, so the source text is no yardstick. The
    // first writing is, and reading and writing it again must reproduce it.
    EXPECT_EQ(document(*second), written);
    // Escaping for a terminal changes how the document is written, never
    // what it holds.
    std::string forTerminal = document(*first, JsonEscaping::TerminalSafe);
    auto third = parseJson(forTerminal);
    ASSERT_TRUE(third) << third.error().message();
    EXPECT_EQ(document(*third), written);
  }
}

}  // namespace
}  // namespace pv
