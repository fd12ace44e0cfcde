#include "footprint.h"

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
  Result<JsonDocument> value = parseJson(compact);
  ASSERT_TRUE(value) << value.error().message();
  JsonFootprint footprint = measureFootprint(*value);

  // Four objects: the document (7 members), two in "f" (1 each), the empty "g".
  expectPart(footprint.objects, {4, (8 + 7 * 8) + 2 * (8 + 8), (2 + 7 + 6) + 2 * (2 + 1) + 2});
  // Names a to g; "n" in a list of the first object in "f", which the second
  // object shares as a kept copy.
  expectPart(footprint.memberNames, {9, (8 + 7 * 8 + 8) + 2 * (8 + 8 + 8), 7 * 3 + 2 * 3});
  expectPart(footprint.keyLists, {3, (8 + 7 * 8 + 8) + 2 * (8 + 8 + 8), 0});
  expectPart(footprint.arrays, {2, (8 + 4 * 8) + (8 + 2 * 8), (2 + 3) + (2 + 1)});
  expectPart(footprint.inlineStrings, {1, 0, 7});
  // The first "Casey Lindqvist" has its own block; its repeat a kept one.
  expectPart(footprint.ownStrings, {2, (8 + 24) + (8 + 16), (2 + 21) + (2 + 15)});
  expectPart(footprint.sharedStrings, {1, 8 + 16, 2 + 15});
  // 1 and 2.50 as text, 12345678901 as an integer; 1.0000000000 needs a block.
  expectPart(footprint.inlineNumbers, {3, 0, 1 + 4 + 11});
  expectPart(footprint.blockNumbers, {1, 8 + 16, 12});
  expectPart(footprint.literals, {2, 0, 4 + 4});
  EXPECT_EQ(footprint.total().jsonBytes, compact.size());
}

}  // namespace
}  // namespace pv
