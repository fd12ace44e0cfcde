#include "json/footprint.h"

#include <gtest/gtest.h>

#include <string>

#include "json/reader.h"

namespace pv {
namespace {

struct Expected {
  std::size_t count;
  std::size_t memory;
  std::size_t jsonBytes;
};

void expectPart(const JsonFootprint::Part& part, Expected expected) {
  EXPECT_EQ(part.count, expected.count);
  EXPECT_EQ(part.memory, expected.memory);
  EXPECT_EQ(part.jsonBytes, expected.jsonBytes);
}

TEST(Footprint, CountsEachKindOfPartOnceAndItsCompactJson) {
  const std::string compact =
      R"({"a":"short","b":"a text of 21 bytes ok","c":[1,2.50,12345678901,1.0000000000],)"
      R"("d":true,"e":null,"f":[{"n":"Casey Lindqvist"},{"n":"Casey Lindqvist"}],"g":{}})";
  Result<JsonValue> value = parseJson(compact);
  ASSERT_TRUE(value) << value.error().message();
  JsonFootprint footprint = measureFootprint(*value);

  // Four objects: the document (7 members), two in "f" (1 each), the empty "g".
  expectPart(footprint.objects, {4, (16 + 7 * 8) + 2 * (16 + 8), (2 + 7 + 6) + 2 * (2 + 1) + 2});
  // Names a to g, then "n" twice in one shared key list.
  expectPart(footprint.memberNames, {9, (8 + 7 * 8 + 7) + (8 + 8 + 1), 7 * 3 + 2 * 3});
  expectPart(footprint.keyLists, {2, (8 + 7 * 8 + 7) + (8 + 8 + 1), 0});
  expectPart(footprint.arrays, {2, (16 + 4 * 8) + (16 + 2 * 8), (2 + 3) + (2 + 1)});
  expectPart(footprint.inlineStrings, {1, 0, 7});
  expectPart(footprint.ownStrings, {1, 8 + 24, 2 + 21});
  expectPart(footprint.sharedStrings, {2, 8 + 16, (2 + 15) + (2 + 15)});
  // 1 and 2.50 as text, 12345678901 as an integer; 1.0000000000 needs a block.
  expectPart(footprint.inlineNumbers, {3, 0, 1 + 4 + 11});
  expectPart(footprint.blockNumbers, {1, 8 + 16, 12});
  expectPart(footprint.literals, {2, 0, 4 + 4});
  EXPECT_EQ(footprint.total().jsonBytes, compact.size());
}

}  // namespace
}  // namespace pv
