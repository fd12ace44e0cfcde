/*
 * Checks the text form of each JSON kind and the lines made from it. The tables pair a JSON
 * literal with the exact text expected; each case parses its own document and, for writeFields,
 * starts with a new buffer, so no case sees another's output.
 */
#include "output/text_fields.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/json_literal.h"

namespace pv {
namespace {

using testing::parseObject;
using testing::parseValue;

TEST(TextField, GivesTheTextFormOfEachKind) {
  struct Case {
    std::string json;
    std::string text;
  };
  // The numbers are ones that a trip through a double would alter: 0.50 would come back as 0.5,
  // 1e3 as 1000, and the thirty-digit integer would lose its last digits.
  const Case cases[] = {
      {R"("Weekly sync")", "Weekly sync"},
      {R"("  ")", "  "},
      {R"("")", ""},
      {"20", "20"},
      {"0.50", "0.50"},
      {"1e3", "1e3"},
      {"-0", "-0"},
      {"123456789012345678901234567890", "123456789012345678901234567890"},
      {"true", "true"},
      {"false", "false"},
      {"null", ""},
      {R"({"a": 1})", ""},
      {"[1, 2]", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // Kept in a local because the text form views this document.
    JsonDocument value = parseValue(c.json);
    EXPECT_EQ(textField(value.root()), c.text);
  }
}

TEST(TextField, MissingMemberAndMissingObjectAreEmpty) {
  JsonDocument object = parseObject(R"({"a": "x"})");
  EXPECT_EQ(textField(object.root().asObject(), "a"), "x");
  EXPECT_EQ(textField(object.root().asObject(), "b"), "");
  EXPECT_EQ(textField(JsonObject(), "a"), "");
}

TEST(WriteFields, WritesNonEmptyFieldsInKeyListOrder) {
  // Neither alphabetical nor the order of the first case's document, so "z: 3" can come first only
  // if the key list sets the order. A key the document lacks, such as "q" there, leaves no blank
  // line.
  constexpr std::array<std::string_view, 4> keys = {"z", "a", "m", "q"};
  struct Case {
    std::string name;
    std::string indent;
    std::string json;
    std::string text;
  };
  const Case cases[] = {
      {"key list order, not document order", "", R"({"a": "1", "m": "2", "z": "3"})",
       "z: 3\na: 1\nm: 2\n"},
      {"indent before every line", "  ", R"({"a": 1, "q": true})", "  a: 1\n  q: true\n"},
      {"false is printed", "", R"({"q": false})", "q: false\n"},
      {"empty, null, object and array print nothing", "",
       R"({"z": "", "a": null, "m": {"x": 1}, "q": [1]})", ""},
      {"a string of one space is printed", "", R"({"a": " "})", "a:  \n"},
      {"keys outside the list are ignored", "", R"({"b": "x", "zz": "y"})", ""},
      {"line breaks are kept, later lines unindented", "  ", R"({"a": "one\ntwo"})",
       "  a: one\ntwo\n"},
      {"numbers keep their literal text", "", R"({"a": 0.50, "m": 1e2})", "a: 0.50\nm: 1e2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JsonDocument object = parseObject(c.json);
    TextBuffer out;
    writeFields(out, c.indent, object.root().asObject(), keys);
    EXPECT_EQ(out.text(), c.text);
  }
}

}  // namespace
}  // namespace pv
