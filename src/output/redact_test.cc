/*
 * Runs `redact` over parsed documents with a replacer made for one secret text and checks what
 * remains. The table test writes both the result and the expected JSON through `document`, so
 * spacing and member order in the literals do not matter. The other tests inspect the values
 * directly, to show that shared containers change in place and that deep nesting is handled to the
 * innermost value.
 */
#include "output/redact.h"

#include <gtest/gtest.h>

#include <string>

#include "json/writer.h"
#include "testing/json_literal.h"

namespace pv {
namespace {

using testing::parseValue;

std::string document(JsonValue value) {
  ChunkedText text;
  appendJsonDocument(text, std::move(value));
  return text.text();
}

TEST(Redact, RedactsKeysStringsAndNumbers) {
  struct Case {
    std::string name;
    std::string key;
    std::string json;
    std::string expected;
  };
  // The secret "a b" is also found as "a+b" and "a%20b", but not as "ab". Hex digits of an escape
  // match in either case while ordinary letters do not, so for "a/b" the key "a%2fb" goes and
  // "A%2fb" stays. Numbers match on their literal text: 91234 with the secret 123 becomes the
  // string "9[REDACTED]4", while `true` is no text and stays.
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
    JsonValue redacted = redact(parseValue(c.json), secretReplacer(c.key));
    EXPECT_EQ(document(redacted), document(parseValue(c.expected)));
  }
}

TEST(Redact, ChangesSharedContainersInPlace) {
  JsonValue value = parseValue(R"({"list": ["k3y"], "obj": {"k3y": 1, "a": 2}})");
  JsonValue list = value.asObject().find("list")->share();
  JsonValue obj = value.asObject().find("obj")->share();
  // `share` is essential here: passing `value` itself would redact a separate copy, and `list` and
  // `obj`, taken from the original beforehand, would show no change.
  JsonValue redacted = redact(value.share(), secretReplacer("k3y"));
  // The same object: its values sit where they sat.
  EXPECT_EQ(&redacted.asObject().get("list"), &value.asObject().get("list"));
  EXPECT_EQ(list.asArray()[0].asString(), "[REDACTED]");
  EXPECT_FALSE(obj.asObject().contains("k3y"));
  EXPECT_TRUE(obj.asObject().contains("a"));
}

TEST(Redact, HandlesTenThousandLevelsOfNesting) {
  constexpr int depth = 10000;
  JsonValue value = JsonValue::string("xk3y");
  // Even levels are arrays and odd ones objects, so the 5000 objects each carry one member to be
  // removed beside the one that leads inward.
  for (int level = 0; level < depth; ++level) {
    if (level % 2 == 0) {
      JsonArray items;
      items.push_back(std::move(value));
      value = JsonValue::array(std::move(items));
    } else {
      JsonObject object;
      object.set("k3y", JsonValue::number("1"));
      object.set("v", std::move(value));
      value = JsonValue::object(std::move(object));
    }
  }
  value = redact(std::move(value), secretReplacer("k3y"));

  const JsonValue* current = &value;
  int removed = 0;
  // Counts down because the container built last is the outermost; the parity test then picks the
  // same kind as during building.
  for (int level = depth - 1; level >= 0; --level) {
    if (level % 2 == 0) {
      current = &current->asArray().front();
    } else {
      removed += current->asObject().contains("k3y") ? 0 : 1;
      current = &current->asObject().get("v");
    }
  }
  EXPECT_EQ(removed, depth / 2);
  // Reaching the changed leaf shows that the removals left the whole chain of "v" members intact.
  EXPECT_EQ(current->asString(), "x[REDACTED]");
}

}  // namespace
}  // namespace pv
