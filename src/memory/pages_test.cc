/*
 * Checks page rounding, then takes one mapping through map, grow, release and unmap, comparing its
 * contents and resident page count along the way.
 */
#include "memory/pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "testing/resident_pages.h"

namespace pv {
namespace {

TEST(Pages, RoundUpGivesWholePages) {
  const std::size_t page = pages::pageSize();
  ASSERT_GE(page, 4096u);
  // roundUp masks with page - 1, which works only for a power of two.
  EXPECT_EQ(page & (page - 1), 0u);
  EXPECT_EQ(pages::roundUp(0), 0u);
  EXPECT_EQ(pages::roundUp(1), page);
  EXPECT_EQ(pages::roundUp(page), page);
  EXPECT_EQ(pages::roundUp(page + 1), 2 * page);
}

// A mapping grown to many times its size keeps what it held; pages handed
// back stop being resident and read as zero, and their neighbours keep theirs.
TEST(Pages, GrowKeepsTheContentsAndReleaseDropsExactlyTheGivenPages) {
  const std::size_t page = pages::pageSize();
  auto* bytes = static_cast<unsigned char*>(pages::map(2 * page));
  EXPECT_EQ(testing::residentPages(bytes, 2 * page), 0u);
  // Values run from 1 to 251, never the zero of a dropped page, and the two pages differ: with
  // 4096-byte pages the second starts at 81.
  for (std::size_t i = 0; i < 2 * page; ++i) bytes[i] = static_cast<unsigned char>(i % 251 + 1);
  EXPECT_EQ(testing::residentPages(bytes, 2 * page), 2u);

  bytes = static_cast<unsigned char*>(pages::grow(bytes, 2 * page, 16 * page));
  for (std::size_t i = 0; i < 2 * page; ++i) {
    ASSERT_EQ(bytes[i], static_cast<unsigned char>(i % 251 + 1)) << i;
  }
  std::memset(bytes + 2 * page, 7, 14 * page);
  EXPECT_EQ(testing::residentPages(bytes, 16 * page), 16u);

  // Pages 3 to 6 go, leaving 16 - 4 = 12; the byte reads below sit on either side of both borders.
  pages::release(bytes + 3 * page, 4 * page);
  EXPECT_EQ(testing::residentPages(bytes, 16 * page), 12u);
  EXPECT_EQ(testing::residentPages(bytes + 3 * page, 4 * page), 0u);
  EXPECT_EQ(bytes[3 * page - 1], 7);
  EXPECT_EQ(bytes[3 * page], 0);
  EXPECT_EQ(bytes[7 * page - 1], 0);
  EXPECT_EQ(bytes[7 * page], 7);
  pages::unmap(bytes, 16 * page);
}

}  // namespace
}  // namespace pv
