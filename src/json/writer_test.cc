/*
 * Writes documents into a TextBuffer and compares the whole output with the expected text. Input
 * that JSON text can express goes through parseJson; strings with invalid UTF-8 are put together
 * with the document builder instead. The two document() helpers write without a filter, while the
 * tests of filters and of appending call appendJsonDocument themselves. Writing consumes a
 * document, so each one is handed over and written once.
 */
#include "json/writer.h"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "json/document_builder.h"
#include "json/reader.h"

namespace pv {
namespace {

// Takes the document by value and moves it on, since appendJsonDocument consumes what it is given.
std::string document(JsonDocument value, JsonEscaping escaping = JsonEscaping::Standard) {
  TextBuffer out;
  appendJsonDocument(out, std::move(value), escaping);
  return out.text();
}

// A text that does not parse fails the test and gives "", which no written document equals, as
// each ends in a line feed.
std::string document(std::string_view json, JsonEscaping escaping = JsonEscaping::Standard) {
  Result<JsonDocument> value = parseJson(json);
  EXPECT_TRUE(value.ok()) << value.error().message();
  return value.ok() ? document(std::move(value).value(), escaping) : "";
}

// Documents of texts that the reader would not make, such as invalid UTF-8,
// which it decodes to U+FFFD: made by the builder the reader uses.
JsonDocument stringDocument(std::string_view text) {
  JsonDocument made;
  json_detail::DocumentBuilder builder(made);
  builder.finish(builder.string(text));
  return made;
}

JsonDocument memberDocument(std::string_view key, std::string_view text) {
  JsonDocument made;
  json_detail::DocumentBuilder builder(made);
  json_detail::DocumentBuilder::KeyId id = builder.key(key);
  json_detail::Word value = builder.string(text);
  // object() takes keys and values as parallel arrays; with a count of 1 the addresses of the two
  // locals serve as those arrays.
  builder.finish(builder.object(&id, &value, 1));
  return made;
}

// The input is the raw bytes of a string, not JSON text. The expected text has its quotes but not
// the final line feed, which the tests add when they compare.
struct Case {
  std::string input;
  std::string expected;
};

TEST(JsonWriter, EscapesWhatJsonAndHtmlNeedAndWritesOtherCharactersRaw) {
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
    EXPECT_EQ(document(stringDocument(c.input)), c.expected + "\n");
  }
}

TEST(JsonWriter, TerminalSafeEscapingAlsoEscapesDelAndC1Controls) {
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
    EXPECT_EQ(document(stringDocument(c.input), JsonEscaping::TerminalSafe), c.expected + "\n");
  }
  // The chosen escaping applies to member names as well as to values.
  EXPECT_EQ(document(memberDocument("k\x7f\xc2\x9b", "v"), JsonEscaping::TerminalSafe),
            "{\n  \"k\\u007f\\u009b\": \"v\"\n}\n");
}

TEST(JsonWriter, EscapesKeysLikeValues) {
  EXPECT_EQ(document(memberDocument("<k>\n\xff", "&")),
            "{\n  \"\\u003ck\\u003e\\n\\ufffd\": \"\\u0026\"\n}\n");
}

// Numbers keep their spelling, so 1e3 and 1E+2 are not brought to one form, while the white space
// inside empty brackets is dropped.
TEST(JsonWriter, WritesScalarsAndEmptyContainersOnOneLine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"null", "null\n"}, {"true", "true\n"}, {"false", "false\n"}, {"1.50", "1.50\n"},
      {"1e3", "1e3\n"},   {"-0", "-0\n"},     {"1E+2", "1E+2\n"},   {R"("s")", "\"s\"\n"},
      {" [ ] ", "[]\n"},  {"{\n}", "{}\n"},
  };
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(expected);
    EXPECT_EQ(document(value), expected);
  }
  // The root of a document that nothing was put into reads as null.
  EXPECT_EQ(document(JsonDocument()), "null\n");
}

TEST(JsonWriter, WritesMembersGivenOutOfOrderByKeyIndentedPerLevel) {
  // Members given out of order; the document lists them by key.
  EXPECT_EQ(document(R"({"todoRevision": 3, "todoAssignees": [],
                         "todo": [{"title": "report", "done": false}]})"),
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

// Contents are indented two spaces for each open container, and a closing bracket two fewer, since
// the writer removes the frame before it indents. The null lies in three arrays and gets six
// spaces; the bracket that closes its array gets four.
TEST(JsonWriter, LaysOutNestedContainers) {
  auto value = parseJson(R"([[], {}, [1, [null]], {"b": {"c": []}, "a": "x"}, -0])");
  ASSERT_TRUE(value) << value.error().message();
  EXPECT_EQ(document(std::move(*value)),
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

// Sorting looks at the key's bytes, not at its written form: "<" is 3C and comes before "B" (42),
// whereas its escape begins with a backslash (5C) and would come after it.
TEST(JsonWriter, OrdersKeysByRawBytes) {
  auto value = parseJson(R"({"b": 1, "\u00e9": 2, "ab": 3, "a": 4, "B": 5, "<": 6})");
  ASSERT_TRUE(value) << value.error().message();
  EXPECT_EQ(document(std::move(*value)),
            "{\n"
            "  \"\\u003c\": 6,\n"
            "  \"B\": 5,\n"
            "  \"a\": 4,\n"
            "  \"ab\": 3,\n"
            "  \"b\": 1,\n"
            "  \"\xc3\xa9\": 2\n"
            "}\n");
}

// Leaves out members whose name begins with "drop", writes the string "swap"
// and the number 7 otherwise, counts the objects it is asked about and keeps
// the written form of each string it is asked about.
class TestFilter final : public JsonWriteFilter {
 public:
  // The writer calls drops() for the members of an object only when this returns true, so the
  // answer must be true as soon as one key would be dropped.
  bool dropsAnyOf(JsonKeyList keys) override {
    ++objectsAsked;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (drops(keys[i])) return true;
    }
    return false;
  }
  bool drops(std::string_view key) override { return key.starts_with("drop"); }
  std::optional<std::string> string(std::string_view text,
                                    std::span<const std::string_view> written) override {
    // The writer passes several pieces when a string crosses the end of a chunk, so they are
    // joined before they are kept. This happens ahead of the "swap" test, so replaced strings are
    // recorded as well.
    std::string whole;
    for (std::string_view piece : written) whole += piece;
    writtenStrings.push_back(whole);
    // Returned unescaped: the writer takes back the string it wrote and escapes this one in its
    // place.
    if (text == "swap") return "<swapped>";
    return std::nullopt;
  }
  std::optional<std::string> number(std::string_view text) override {
    // Compares the literal text, so 7.0 does not match. The writer puts the replacement in quotes,
    // as a string.
    if (text == "7") return "seven";
    return std::nullopt;
  }
  int objectsAsked = 0;
  std::vector<std::string> writtenStrings;
};

TEST(JsonWriter, AFilterLeavesOutMembersAndWritesTextsOtherwise) {
  Result<JsonDocument> value = parseJson(
      R"({"drop1": {"x": "swap"}, "a": 7, "b": ["swap", 7.0, {"drop": 1}, {"drop": 1, "e": 2}],
          "c": {"drop2": []}, "d": "keep"})");
  ASSERT_TRUE(value) << value.error().message();
  TestFilter filter;
  TextBuffer out;
  appendJsonDocument(out, std::move(*value), JsonEscaping::Standard, &filter);
  // "c" and the first object in "b" lose their only member and read "{}" on one line. The objects
  // asked about are the root, the two in "b" and "c"; the value of "drop1" is passed over without
  // being started.
  EXPECT_EQ(out.text(),
            "{\n"
            "  \"a\": \"seven\",\n"
            "  \"b\": [\n"
            "    \"\\u003cswapped\\u003e\",\n"
            "    7.0,\n"
            "    {},\n"
            "    {\n"
            "      \"e\": 2\n"
            "    }\n"
            "  ],\n"
            "  \"c\": {},\n"
            "  \"d\": \"keep\"\n"
            "}\n");
  // Once for each object written, the one left out not among them.
  EXPECT_EQ(filter.objectsAsked, 4);
}

// The filter is shown each string as the writer escapes it, and what it
// leaves alone is written as it was shown.
TEST(JsonWriter, AFilterIsShownStringsAsTheyAreWritten) {
  for (JsonEscaping escaping : {JsonEscaping::Standard, JsonEscaping::TerminalSafe}) {
    Result<JsonDocument> value =
        parseJson(R"(["plain", "a<b\\\"c\u0001\u2028", "del\u007f\u0085", ""])");
    ASSERT_TRUE(value) << value.error().message();
    TestFilter filter;
    TextBuffer out;
    appendJsonDocument(out, std::move(*value), escaping, &filter);
    const bool terminal = escaping == JsonEscaping::TerminalSafe;
    // The reader has decoded both escapes, to 7F and C2 85. Standard writes those bytes raw, and
    // TerminalSafe turns them into escapes again.
    const std::string del = terminal ? R"(del\u007f\u0085)" : "del\x7f\xc2\x85";
    const std::vector<std::string> expected = {"plain", R"(a\u003cb\\\"c\u0001\u2028)", del, ""};
    EXPECT_EQ(filter.writtenStrings, expected);
    // Built from the same texts the filter was shown, so a difference between the shown and the
    // written form fails one of the two checks.
    EXPECT_EQ(out.text(), "[\n  \"" + expected[0] + "\",\n  \"" + expected[1] + "\",\n  \"" +
                              expected[2] + "\",\n  \"\"\n]\n");
  }
}

// The opening bracket follows the earlier text directly, and indentation counts open containers
// only, whatever the buffer already holds.
TEST(JsonWriter, AppendsToWhatIsThere) {
  TextBuffer out;
  out.append("before ");
  Result<JsonDocument> value = parseJson("[1]");
  ASSERT_TRUE(value) << value.error().message();
  appendJsonDocument(out, std::move(*value));
  EXPECT_EQ(out.text(), "before [\n  1\n]\n");
}

TEST(JsonWriter, Writes10000Levels) {
  // Indentation grows with depth, so the document runs to some 200 MB.
  const std::size_t depth = 10000;
  // 9999 outer arrays around an empty one make 10000 levels. The innermost is empty, so it takes a
  // single line.
  auto value = parseJson(std::string(depth - 1, '[') + "[]" + std::string(depth - 1, ']'));
  ASSERT_TRUE(value) << value.error().message();
  std::string expected = "[";
  // The first bracket is already there, so this adds levels 1 to 9998; the "[]" then stands at
  // level 9999, after 19998 spaces.
  for (std::size_t level = 1; level < depth - 1; ++level) {
    expected.append("\n").append(2 * level, ' ').append("[");
  }
  expected.append("\n").append(2 * (depth - 1), ' ').append("[]");
  // The test uses the old value and then lowers it, so the body sees 9998 down to 0. A plain level
  // >= 0 would hold forever for an unsigned type.
  for (std::size_t level = depth - 1; level-- > 0;) {
    expected.append("\n").append(2 * level, ' ').append("]");
  }
  expected.append("\n");
  // Compared as a whole without printing both sides on failure.
  EXPECT_TRUE(document(std::move(*value)) == expected);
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
    std::string written = document(text);
    // The first output is not compared with the input, whose spacing, key order and escapes may
    // differ. Once in the writer's form, a text must come through reading and writing unchanged.
    EXPECT_EQ(document(written), written);
    // Escaping for a terminal changes how the document is written, never
    // what it holds.
    std::string forTerminal = document(text, JsonEscaping::TerminalSafe);
    EXPECT_EQ(document(forTerminal), written);
  }
}

}  // namespace
}  // namespace pv
