/*
 * Runs JsonRedaction through the JSON writer and compares what comes out. Most tests write the
 * expected JSON through the same writer without a filter, so layout and escaping agree on both
 * sides and only the redaction can differ. The others call the filter directly or place the output
 * at a chunk's end.
 */
#include "output/redact.h"

#include <gtest/gtest.h>

#include <string>

#include "json/writer.h"
#include "memory/chunks.h"
#include "output/secret_replacer.h"
#include "testing/json_literal.h"

namespace pv {
namespace {

using testing::parseValue;

std::string document(std::string_view json, JsonWriteFilter* filter = nullptr) {
  TextBuffer text;
  appendJsonDocument(text, parseValue(json), JsonEscaping::Standard, filter);
  return text.text();
}

// `json` written with `key` redacted.
std::string redacted(std::string_view json, std::string_view key) {
  // The replacer is built from the key as it is, while the redaction below takes JsonString, the
  // form that matches the Standard escaping used by document().
  SecretReplacer replacer = secretReplacer(key, WrittenForm::AsItIs);
  JsonRedaction redaction(replacer, WrittenForm::JsonString);
  return document(json, &redaction);
}

TEST(Redact, RedactsKeysStringsAndNumbers) {
  struct Case {
    std::string name;
    std::string key;
    std::string json;
    std::string expected;
  };
  // A key also matches in its plus and percent forms, with hex digits in either case; other
  // letters must match exactly, so `A%2fb` stays for the key `a/b`. With key 123, the number 91234
  // becomes the string `9[REDACTED]4`, since the changed text is no longer a number. Booleans and
  // null never reach the filter, so the key `true` changes only the string.
  const Case cases[] = {
      {"string equal to the key", "s3cret", R"({"a": "s3cret"})", R"({"a": "[REDACTED]"})"},
      {"key twice in a string", "s3cret", R"(["xs3crets3cret y s3cret"])",
       R"(["x[REDACTED][REDACTED] y [REDACTED]"])"},
      {"member whose key holds the key is removed, siblings stay", "s3cret",
       R"({"my-s3cret": {"deep": [1]}, "other": "v"})", R"({"other": "v"})"},
      {"member whose key is an escaped form is removed", "a b",
       R"({"a+b": 1, "a%20b": 2, "a b": 3, "ab": 4})", R"({"ab": 4})"},
      {"all three forms in string values", "a b", R"(["a b", "a+b", "a%20b"])",
       R"(["[REDACTED]", "[REDACTED]", "[REDACTED]"])"},
      {"escaped forms with lower-case hex digits", "cl\xc3\xa9/",
       R"(["cl%c3%a9%2f", "cl%C3%a9%2F"])", R"(["[REDACTED]", "[REDACTED]"])"},
      {"member whose key is an escaped form in lower case is removed", "a/b",
       R"({"a%2fb": 1, "A%2fb": 2})", R"({"A%2fb": 2})"},
      {"digits-only key turns a number into a string", "123",
       R"({"n": 91234, "m": 456, "f": 1.123e5})",
       R"({"n": "9[REDACTED]4", "m": 456, "f": "1.[REDACTED]e5"})"},
      {"digits-only key in a member key", "123", R"({"x123": 1, "y": 2})", R"({"y": 2})"},
      {"booleans and null are unchanged", "true", R"([true, false, null, "true"])",
       R"([true, false, null, "[REDACTED]"])"},
      {"nested arrays and objects", "k3y", R"({"a": [{"b": ["k3y", {"k3y": 1, "c": "k3y!"}]}]})",
       R"({"a": [{"b": ["[REDACTED]", {"c": "[REDACTED]!"}]}]})"},
      {"a top-level string", "k3y", R"("k3yk3y")", R"("[REDACTED][REDACTED]")"},
      {"a top-level number", "7", "17", R"("1[REDACTED]")"},
      {"nothing to redact", "k3y", R"({"a": [1.50, "x", {}], "b": -0})",
       R"({"a": [1.50, "x", {}], "b": -0})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(redacted(c.json, c.key), document(c.expected));
  }
}

TEST(Redact, LeavesTheDocumentAsItWas) {
  const std::string json = R"({"list": ["k3y"], "obj": {"k3y": 1, "a": 2}, "n": 1.5})";
  JsonDocument value = parseValue(json);
  JsonObject root = value.root().asObject();
  SecretReplacer replacer = secretReplacer("k3y", WrittenForm::AsItIs);
  JsonRedaction redaction(replacer, WrittenForm::JsonString);
  // What the filter tells the writer is no change to the values.
  EXPECT_TRUE(redaction.drops("xk3y"));
  // string() searches the written pieces first and returns nothing without a match there, so the
  // piece passed has to hold the key; the result is then built from the text itself.
  const std::string_view written = "k3y";
  EXPECT_EQ(redaction.string(root.get("list").asArray()[0].asString(), {&written, 1}),
            "[REDACTED]");
  EXPECT_EQ(root.get("list").asArray()[0].asString(), "k3y");
  EXPECT_TRUE(root.get("obj").asObject().contains("k3y"));
  TextBuffer text;
  // `root` reads from `value`, so the checks through it come before the document is moved into the
  // writer.
  appendJsonDocument(text, std::move(value), JsonEscaping::Standard, &redaction);
  EXPECT_EQ(text.text(), document(R"({"list": ["[REDACTED]"], "obj": {"a": 2}, "n": 1.5})"));
}

// The writer searches a string where it wrote it; one that crosses the end of
// an output chunk lies in two pieces, and the key is found across them, cut
// at each of its bytes, and the string written again redacted.
TEST(Redact, FindsTheKeyInAStringThatCrossesTheEndOfAnOutputChunk) {
  SecretReplacer replacer = secretReplacer("k3y", WrittenForm::AsItIs);
  // What the writer puts before the first string of an array: the bracket, the line break, the
  // indent and the opening quote, 5 bytes in all.
  const std::string_view opening = "[\n  \"";
  // The string is written as 7 bytes, the last two being the escaped quote. A cut of 2 leaves `ak`
  // in the first chunk and `3yb` with the escape in the next; a cut of 6 parts the backslash from
  // its quote.
  for (std::size_t cut = 0; cut <= 6; ++cut) {
    SCOPED_TRACE("string cut after " + std::to_string(cut) + " bytes");
    JsonRedaction redaction(replacer, WrittenForm::JsonString);
    TextBuffer out;
    // Filler, opening and the cut bytes add up to exactly one chunk.
    const std::size_t before = chunkSize - opening.size() - cut;
    out.append(before, '.');
    // The second string is only the beginning of the key and has to come out unchanged.
    appendJsonDocument(out, parseValue(R"(["ak3yb\"", "k3"])"), JsonEscaping::Standard, &redaction);
    const std::string text = out.text();
    EXPECT_EQ(text.substr(before), "[\n  \"a[REDACTED]b\\\"\",\n  \"k3\"\n]\n");
    // Writing the string again must not disturb the filler that shares its chunk.
    EXPECT_EQ(text.substr(0, before), std::string(before, '.'));
  }
}

TEST(Redact, HandlesTenThousandLevelsOfNesting) {
  constexpr int depth = 10000;
  // Arrays and objects in turn around a string; each object holds a member
  // named by the key beside the nested value.
  auto nest = [&](std::string_view leaf, std::string_view objectOpening) {
    std::string text;
    // Levels count down here and up when closing, so each bracket meets its partner. The outermost
    // level is 9999, which is odd and therefore an object.
    for (int level = depth - 1; level >= 0; --level) text += level % 2 == 0 ? "[" : objectOpening;
    text += leaf;
    for (int level = 0; level < depth; ++level) text += level % 2 == 0 ? "]" : "}";
    return text;
  };
  // Only the objects' openings and the leaf differ between the two sides: the `k3y` member must
  // vanish at each of the 5000 object levels, while `v` keeps the nesting intact.
  EXPECT_TRUE(redacted(nest(R"("xk3y")", R"({"k3y": 1, "v": )"), "k3y") ==
              document(nest(R"("x[REDACTED]")", R"({"v": )")));
}

}  // namespace
}  // namespace pv
