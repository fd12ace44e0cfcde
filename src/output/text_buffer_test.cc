#include "output/text_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace pv {
namespace {

TEST(TextBuffer, KeepsEverythingAppendedThroughEveryGrowth) {
  // Pieces from empty to larger than everything before them, up to megabytes,
  // where every growth moves the text into a fresh block offered huge pages.
  TextBuffer buffer;
  std::string expected;
  for (std::size_t i = 0; expected.size() < 12'000'000; ++i) {
    std::string piece(i % 7 == 0 ? expected.size() + 1 : i % 300, static_cast<char>('a' + i % 26));
    buffer.append(piece);
    expected += piece;
    ASSERT_EQ(buffer.size(), expected.size());
  }
  EXPECT_TRUE(buffer.text() == expected);
}

TEST(TextBuffer, StartsEmpty) {
  TextBuffer buffer;
  buffer.append("");
  EXPECT_EQ(buffer.size(), 0u);
  EXPECT_EQ(buffer.text(), "");
}

}  // namespace
}  // namespace pv
