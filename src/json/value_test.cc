/*
 * Parses small JSON texts and checks what the views read back: kinds, literal texts, member order,
 * key lookup and shared key lists. Each test keeps its document in a local variable while it
 * reads, because the views point into that document's memory. Checks at compile time hold the
 * array, object and key list views to eight bytes and refuse a root taken from a temporary
 * document.
 */
#include "json/value.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "json/document.h"
#include "json/reader.h"

namespace pv {
namespace {

// Views are single pointers into their document, copied freely.
static_assert(std::is_trivially_copyable_v<JsonValue> && sizeof(JsonValue) == 8);
static_assert(std::is_trivially_copyable_v<JsonArray> && sizeof(JsonArray) == 8);
static_assert(std::is_trivially_copyable_v<JsonObject> && sizeof(JsonObject) == 8);
static_assert(std::is_trivially_copyable_v<JsonKeyList> && sizeof(JsonKeyList) == 8);

// A document's values go with it, so none is taken from a temporary one.
template <typename Document>
concept GivesRoot = requires(Document&& document) {
  // The forward keeps the value category: GivesRoot<JsonDocument> asks about an rvalue and
  // GivesRoot<JsonDocument&> about an lvalue. Without it the named parameter would count as an
  // lvalue in both.
  std::forward<Document>(document).root();
};
static_assert(GivesRoot<JsonDocument&> && GivesRoot<const JsonDocument&>);
static_assert(!GivesRoot<JsonDocument> && !GivesRoot<const JsonDocument>);

// A text that does not parse fails the test and gives a default document, so that value() is not
// called on a failed result.
JsonDocument parsed(std::string_view text) {
  Result<JsonDocument> document = parseJson(text);
  EXPECT_TRUE(document.ok()) << document.error().message();
  return document.ok() ? std::move(document).value() : JsonDocument();
}

TEST(JsonValue, ReadsEachKindAndItsText) {
  JsonDocument document = parsed(
      R"([null, true, false, "", "seven!!", "eight b.", 1.50, -0, 1234567, 12345678,
          -1234567890123456, 12345678901234567, "a text of more than seven bytes"])");
  JsonArray items = document.root().asArray();
  // Must end the test on a wrong size, since operator[] checks no bounds.
  ASSERT_EQ(items.size(), 13u);
  EXPECT_TRUE(items[0].isNull());
  EXPECT_TRUE(items[1].isBool() && items[1].asBool());
  EXPECT_TRUE(items[2].isBool() && !items[2].asBool());
  // Items 3 to 5, of 0, 7 and 8 bytes: the empty text and both sides of the seven-byte mark.
  const std::vector<std::string> strings = {"", "seven!!", "eight b."};
  for (std::size_t i = 0; i < strings.size(); ++i) {
    ASSERT_TRUE(items[3 + i].isString());
    EXPECT_EQ(items[3 + i].asString(), strings[i]);
  }
  // Numbers keep their literal text, whether held as text or as an integer.
  const std::vector<std::string> numbers = {
      "1.50", "-0", "1234567", "12345678", "-1234567890123456", "12345678901234567"};
  // Items 6 to 11. Comparing texts rather than numbers tells 1.50 from 1.5 and -0 from 0.
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    ASSERT_TRUE(items[6 + i].isNumber());
    EXPECT_EQ(items[6 + i].numberText(), numbers[i]);
  }
  EXPECT_EQ(items[12].asString(), "a text of more than seven bytes");
  EXPECT_TRUE(JsonValue().isNull());
}

TEST(JsonValue, TextsOfTheWordAreReadFromTheDocumentNotTheView) {
  JsonDocument document = parsed(R"({"k": "abc"})");
  std::string_view text;
  {
    // A view of a short text that outlives the value it was read through.
    JsonValue value = document.root().asObject().get("k");
    text = value.asString();
  }
  EXPECT_EQ(text, "abc");
  // Two separate reads give the same address, so the bytes lie in the document and not in a
  // JsonValue.
  EXPECT_EQ(text.data(), document.root().asObject().get("k").asString().data());
}

// Five members come in and four remain: the later "b" wins with 3. By bytes "B" (42) precedes "a"
// (61), and the two-byte key, which begins with C3, comes last.
TEST(JsonObject, KeepsLastDuplicateAndSortsByBytes) {
  JsonDocument document = parsed(R"({"b": 1, "a": 2, "b": 3, "B": 4, "\u00e9": 5})");
  JsonObject object = document.root().asObject();
  std::vector<std::string> keys;
  for (JsonObject::Member member : object) keys.emplace_back(member.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"B", "a", "b", "\xc3\xa9"}));
  EXPECT_EQ(object.get("b").numberText(), "3");
  EXPECT_EQ(object.size(), 4u);
}

TEST(JsonObject, FindsPresentKeysAndTellsMissingFromNull) {
  std::string text = "{";
  for (int i = 0; i < 40; ++i) text += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ",";
  text += R"("none": null})";
  JsonDocument document = parsed(text);
  JsonObject object = document.root().asObject();
  // Past eight keys a key is found by halving.
  for (int i = 0; i < 40; ++i) {
    std::string key = "k" + std::to_string(i);
    ASSERT_TRUE(object.contains(key)) << key;
    EXPECT_EQ(object.get(key).numberText(), std::to_string(i));
  }
  EXPECT_TRUE(object.find("none").has_value());
  EXPECT_TRUE(object.get("none").isNull());
  // In byte order "k40" would stand between "k4" and "k5", so this miss falls inside the list
  // rather than past its end.
  EXPECT_FALSE(object.find("k40").has_value());
  EXPECT_TRUE(object.get("k40").isNull());
  EXPECT_FALSE(JsonObject().contains("k0"));
}

TEST(JsonKeyList, ObjectsWithTheSameKeysShareOneList) {
  JsonDocument document = parsed(
      R"([{"a": 1, "b": 2}, {"a": 3, "b": 4}, {"b": 5, "a": 6}, {"a": 7}, {"a": 8, "b": 9}])");
  JsonArray items = document.root().asArray();
  JsonKeyList second = items[1].asObject().keys();
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0], "a");
  EXPECT_EQ(second[1], "b");
  // Items 1 and 4 share a list although item 3, with other keys, stands between them. The
  // comparison is of pointers, so equal keys in two separate lists would not pass.
  EXPECT_TRUE(items[4].asObject().keys() == second);
  EXPECT_FALSE(items[3].asObject().keys() == second);
}

}  // namespace
}  // namespace pv
