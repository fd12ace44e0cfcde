#include "json/value.h"

#include <gtest/gtest.h>

namespace pv {
namespace {

TEST(JsonObjectTest, KeepsLastDuplicateAndSortsByBytes) {
  std::vector<JsonObject::Member> members;
  members.push_back({"b", JsonValue::number("1")});
  members.push_back({"a", JsonValue::number("2")});
  members.push_back({"b", JsonValue::number("3")});
  members.push_back({"B", JsonValue::number("4")});
  members.push_back({"\xc3\xa9", JsonValue::number("5")});
  JsonObject object = JsonObject::fromMembers(std::move(members));

  std::vector<std::string> keys;
  for (const auto& member : object) keys.push_back(member.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"B", "a", "b", "\xc3\xa9"}));
  EXPECT_EQ(object.get("b").numberText(), "3");
  EXPECT_TRUE(object.get("missing").isNull());
}

TEST(JsonObjectTest, SetReplacesAndEraseRemoves) {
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

TEST(JsonValueTest, CopiesShareContainers) {
  JsonValue array = JsonValue::array();
  JsonValue copy = array;
  copy.asArray().push_back(JsonValue::boolean(true));
  EXPECT_EQ(array.asArray().size(), 1u);
}

}  // namespace
}  // namespace pv
