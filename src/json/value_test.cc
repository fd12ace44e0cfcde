/*
 * Pins down how JSON values own, share and copy what they hold. Compile-time assertions fix which
 * value categories allow views to be taken; the tests then cover member order and set apart
 * `share`, which yields a second value on the same container, from a plain copy, which has storage
 * of its own. `nest` builds chains of alternating arrays and objects, and the walks back down ask
 * at every level which of the two they stand on.
 */
#include "json/value.h"

#include <gtest/gtest.h>

#include <utility>

namespace pv {
namespace {

// A short text lives inside the value's own word, so a view of a temporary
// would read freed stack: views are taken from values that outlive them only.
template <typename Value>
concept ViewsText = requires(Value&& value) {
  std::forward<Value>(value).asString();
  std::forward<Value>(value).numberText();
};
template <typename Value>
concept ViewsContainers = requires(Value&& value) {
  std::forward<Value>(value).asObject();
  std::forward<Value>(value).ifArray();
};
static_assert(ViewsText<const JsonValue&> && ViewsText<JsonValue&>);
// A concept fails as soon as one of its calls does not compile, so each negation shows that at
// least one accessor rejects an rvalue, not that both do.
static_assert(!ViewsText<JsonValue> && !ViewsText<const JsonValue>);
static_assert(ViewsContainers<const JsonValue&> && ViewsContainers<JsonValue&>);
static_assert(!ViewsContainers<JsonValue> && !ViewsContainers<const JsonValue>);

// Byte order puts "B" (0x42) before "a" (0x61) and "b" (0x62). The key that begins with 0xc3 comes
// last, which holds only when bytes compare as unsigned. Five members go in and four remain.
TEST(JsonObject, KeepsLastDuplicateAndSortsByBytes) {
  JsonObject::Members members;
  members.push_back({"b", JsonValue::number("1")});
  members.push_back({"a", JsonValue::number("2")});
  members.push_back({"b", JsonValue::number("3")});
  members.push_back({"B", JsonValue::number("4")});
  members.push_back({"\xc3\xa9", JsonValue::number("5")});
  JsonObject object = JsonObject::fromMembers(std::move(members));

  std::vector<std::string> keys;
  for (const auto& member : object) keys.emplace_back(member.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"B", "a", "b", "\xc3\xa9"}));
  EXPECT_EQ(object.get("b").numberText(), "3");
  EXPECT_TRUE(object.get("missing").isNull());
}

// "ab" goes in before its prefix "a", so the second `set` has to place its key ahead of one
// already there.
TEST(JsonObject, SetReplacesAndEraseRemoves) {
  JsonObject object;
  object.set("ab", JsonValue::string("x"));
  object.set("a", JsonValue::string("y"));
  object.set("ab", JsonValue::string("z"));
  ASSERT_EQ(object.size(), 2u);
  EXPECT_EQ(object.begin()->key, "a");
  EXPECT_EQ(object.get("ab").asString(), "z");
  EXPECT_TRUE(object.erase("a"));
  EXPECT_FALSE(object.erase("a"));
  EXPECT_EQ(object.size(), 1u);
}

TEST(JsonValue, ASharedContainerShowsChangesMadeThroughEitherValue) {
  JsonArray items;
  items.push_back(JsonValue());
  JsonValue array = JsonValue::array(std::move(items));
  JsonValue shared = array.share();
  shared.asArray()[0] = JsonValue::boolean(true);
  ASSERT_EQ(array.asArray().size(), 1u);
  EXPECT_TRUE(array.asArray()[0].isBool());
  EXPECT_EQ(array.asArray().begin(), shared.asArray().begin());
  EXPECT_TRUE(array.asArray().shared());

  JsonValue object = JsonValue::object(JsonObject::fromMembers({{"a", JsonValue()}}));
  JsonValue sharedObject = object.share();
  sharedObject.asObject().set("a", JsonValue::string("changed"));
  EXPECT_EQ(object.asObject().get("a").asString(), "changed");
  EXPECT_TRUE(sharedObject.asObject().erase("a"));
  EXPECT_TRUE(object.asObject().empty());
}

TEST(JsonValue, ACopyIsADocumentOfItsOwn) {
  JsonObject members;
  members.set("list", JsonValue::array());
  // More than 7 bytes, so the text gets a block of its own. A shorter one would sit in the value's
  // word, and the data pointers compared at the end would differ without proving that a block was
  // copied.
  members.set("text", JsonValue::string("a text too long to sit in the value"));
  JsonValue original = JsonValue::object(std::move(members));
  JsonValue copy = original;
  copy.asObject().find("list")->asArray().push_back(JsonValue::boolean(true));
  copy.asObject().set("added", JsonValue());
  EXPECT_TRUE(original.asObject().get("list").asArray().empty());
  // The added member is null, and `get` yields null for an absent key too, so `contains` has to
  // tell them apart.
  EXPECT_FALSE(original.asObject().contains("added"));
  EXPECT_EQ(copy.asObject().get("text").asString(), "a text too long to sit in the value");
  EXPECT_NE(copy.asObject().get("text").asString().data(),
            original.asObject().get("text").asString().data());
}

// Nests `depth` arrays and objects in turn around `inner`.
JsonValue nest(JsonValue inner, int depth) {
  // Level 0 is the innermost container. Depth 3 gives an array holding an object holding an array
  // around `inner`; an even depth above zero ends with an object outermost.
  for (int level = 0; level < depth; ++level) {
    if (level % 2 == 0) {
      JsonArray items;
      items.push_back(std::move(inner));
      inner = JsonValue::array(std::move(items));
    } else {
      JsonObject object;
      object.set("k", std::move(inner));
      inner = JsonValue::object(std::move(object));
    }
  }
  return inner;
}

TEST(JsonValue, LetsGoOfDeepNestingWithoutRecursion) {
  // Far deeper than any decoded document, so that recursion would overflow.
  const int depth = 100000;
  { JsonValue deep = nest(JsonValue::string("leaf"), depth); }
  JsonValue reassigned = nest(JsonValue(), depth);
  reassigned = JsonValue::boolean(true);
  EXPECT_TRUE(reassigned.asBool());
  JsonArray holder;
  holder.push_back(nest(JsonValue(), depth));
  holder.clear();
  EXPECT_TRUE(holder.empty());
}

TEST(JsonValue, CopiesDeepNestingWithoutRecursion) {
  const int depth = 100000;
  JsonValue original = nest(JsonValue::string("leaf"), depth);
  JsonValue copy = original;
  const JsonValue* inner = &copy;
  for (int level = 0; level < depth; ++level) {
    inner = inner->isArray() ? &inner->asArray()[0] : &inner->asObject().get("k");
  }
  EXPECT_EQ(inner->asString(), "leaf");
  // The even depth makes the outermost level an object, so `asObject` fits here; differing
  // addresses show that the copy has its own values.
  EXPECT_NE(&copy.asObject().get("k"), &original.asObject().get("k"));
}

TEST(JsonValue, KeepsSharedContainersAliveWhenAnOwnerGoes) {
  JsonValue shared = nest(JsonValue::string("leaf"), 3);
  {
    JsonArray owners;
    owners.push_back(shared.share());
    // This holder sits two containers deeper than the other two, so the release must reach the
    // shared block both directly and through nesting, and drop one reference for each, leaving the
    // one of `shared`.
    owners.push_back(nest(shared.share(), 2));
    owners.push_back(shared.share());
    JsonValue twice = JsonValue::array(std::move(owners));
  }
  const JsonValue* inner = &shared;
  for (int level = 0; level < 3; ++level) {
    inner = inner->isArray() ? &inner->asArray()[0] : &inner->asObject().get("k");
  }
  EXPECT_EQ(inner->asString(), "leaf");
}

}  // namespace
}  // namespace pv
