/*
 * Checks that text parsed and written again compactly is unchanged, that errors name the fault and
 * its line, and that escaping, decoding and member updates handle the awkward cases. Round trips
 * go through jsonText(), so a change in the writer can fail these tests as well.
 */
#include "raw_json.h"

#include <gtest/gtest.h>

#include "json_writer.h"

namespace pv::sandbox {
namespace {

TEST(RawJson, KeepsOrderRepeatedKeysAndLiteralsAsWritten) {
  const std::string text =
      R"({"z":1e3,"a":"\u00fc\/<&>","z":-0,"n":123456789012345678901234567890,)"
      R"("e":[],"o":{},"t":true,"x":null,"s":"tab\there"})";
  // White space around the value is accepted but not kept, so the comparison below is with text
  // alone.
  Result<RawJson> value = parseRawJson(" \n" + text + "\r\n\t");
  ASSERT_TRUE(value.ok()) << value.error().message();
  EXPECT_EQ(jsonText(*value, Layout::Compact), text);
  EXPECT_EQ(value->find("z")->literal(), "-0");  // the last one counts
  EXPECT_EQ(value->find("a")->stringValue(), "ü/<&>");
  EXPECT_EQ(value->find("s")->textForm(), "tab\there");
  EXPECT_EQ(value->find("n")->textForm(), "123456789012345678901234567890");
  EXPECT_EQ(value->find("o")->textForm(), "");
  EXPECT_EQ(value->find("missing"), nullptr);
}

TEST(RawJson, RefusesWhatIsNotJsonSayingWhere) {
  struct Case {
    std::string text;
    std::string message;
  };
  // The row with 600 brackets must hit the depth limit of 512; without it the parser would reach
  // the end of the text and report that instead.
  const Case cases[] = {
      {"", "unexpected end of text at line 1"},
      {"{\n\"a\": }", "expected a value at line 2"},
      {"{\"a\" 1}", "expected : at line 1"},
      {"[1 2]", "expected , or ] at line 1"},
      {"{\"a\": 1,}", "expected a member name at line 1"},
      {"\"a\\x\"", "malformed escape at line 1"},
      {"\"\\u12g4\"", "malformed \\u escape at line 1"},
      {"\"line\nbreak\"", "control character in a string at line 1"},
      {"\"open", "unterminated string at line 1"},
      {"01", "unexpected text after the value at line 1"},
      {"1.", "malformed number at line 1"},
      {"-", "expected a value at line 1"},
      {"1e+", "malformed number at line 1"},
      {"{} {}", "unexpected text after the value at line 1"},
      {std::string(600, '['), "nesting too deep at line 1"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.text.substr(0, 20));
    Result<RawJson> value = parseRawJson(row.text);
    ASSERT_FALSE(value.ok());
    EXPECT_EQ(value.error().message(), row.message);
  }
}

TEST(RawJson, EscapesOnlyWhatJsonRequires) {
  EXPECT_EQ(escapeJsonString("a\"b\\c\nd\re\tf\x01<&>\u2028é"),
            "a\\\"b\\\\c\\nd\\re\\tf\\u0001<&>\u2028é");
  // Includes a control character, a four-byte character and U+2029, which must come through the
  // pair of functions unchanged.
  for (std::string text : {"", "plain", "\"\\\n\x1f", "ü 😀 \u2029"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(unescapeJsonString(escapeJsonString(text)), text);
  }
}

TEST(RawJson, DecodesEscapesAsAClientDoes) {
  struct Case {
    std::string escaped;
    std::optional<std::string> text;
  };
  // A surrogate pair makes one character; a lone half of either kind becomes U+FFFD without
  // swallowing the "x" after it. Escapes cut short give nullopt.
  const Case cases[] = {
      {R"(\ud83d\ude00)", "😀"}, {R"(\ud83d)", "\uFFFD"},   {R"(\ude00x)", "\uFFFDx"},
      {R"(\b\f\/)", "\b\f/"},   {R"(\u00)", std::nullopt}, {"\\", std::nullopt},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.escaped);
    EXPECT_EQ(unescapeJsonString(row.escaped), row.text);
  }
}

TEST(RawJson, SetReplacesTheLastMemberAndEraseRemovesEveryOne) {
  RawJson value = *parseRawJson(R"({"k":1,"j":2,"k":3})");
  // Replaces the 3 in place and leaves the first "k" at 1, whereas erase() below takes both.
  value.set("k", RawJson::string("x"));
  value.set("new", RawJson::boolean(false));
  EXPECT_EQ(jsonText(value, Layout::Compact), R"({"k":1,"j":2,"k":"x","new":false})");
  value.erase("k");
  EXPECT_EQ(jsonText(value, Layout::Compact), R"({"j":2,"new":false})");
}

}  // namespace
}  // namespace pv::sandbox
