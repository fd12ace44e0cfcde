#include "memory/arena.h"

#include <gtest/gtest.h>
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "memory/chunks.h"

namespace pv {
namespace {

#if defined(__SANITIZE_ADDRESS__) || (defined(__has_feature) && __has_feature(address_sanitizer))
constexpr bool addressSanitizer = true;
#else
constexpr bool addressSanitizer = false;
#endif

struct Block {
  unsigned char* bytes;
  std::size_t size;
  unsigned char mark;
};

Block makeBlock(Arena& arena, std::size_t size, unsigned char mark, bool kept = false) {
  auto* bytes = static_cast<unsigned char*>(kept ? arena.allocateKept(size) : arena.allocate(size));
  std::memset(bytes, mark, size);
  return {bytes, size, mark};
}

bool intact(const Block& block) {
  return std::all_of(block.bytes, block.bytes + block.size,
                     [&](unsigned char b) { return b == block.mark; });
}

// Sizes as documents use them, with now and then one too large for a chunk.
std::size_t sizeFor(std::size_t i) {
  if (i % 5000 == 0) return 100'000;
  return 1 + (i * 37) % 300;
}

TEST(Arena, BlocksAreAlignedApartAndInTheOrderOfChunks) {
  Arena arena;
  std::vector<Block> blocks;
  for (std::size_t i = 0; i < 60'000; ++i) {
    blocks.push_back(makeBlock(arena, sizeFor(i), static_cast<unsigned char>(i), i % 7 == 0));
  }
  std::size_t lastChunk = 0;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const Block& block = blocks[i];
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(block.bytes) % 8, 0u);
    ASSERT_TRUE(intact(block));
    std::optional<std::size_t> chunk = arena.chunkOf(block.bytes);
    // Kept blocks lie outside the order, and so may large ones, which take
    // the rest of a chunk only where they fit in it.
    if (i % 7 == 0 || block.size > Arena::kLargestCarved) {
      ASSERT_TRUE(!chunk || i % 7 != 0) << i;
      continue;
    }
    ASSERT_TRUE(chunk) << i;
    ASSERT_GE(*chunk, lastChunk);
    lastChunk = *chunk;
  }
  EXPECT_GT(lastChunk, 3u);
}

TEST(Arena, GivesBackTheChunksAskedForAndNoOthers) {
  Arena arena;
  std::vector<Block> blocks;
  while (blocks.empty() || *arena.chunkOf(blocks.back().bytes) < 5) {
    blocks.push_back(makeBlock(arena, 4000, static_cast<unsigned char>(blocks.size())));
  }
  const std::size_t held = arena.bytesHeld();
  arena.giveBack(1, 3);
  EXPECT_EQ(arena.bytesHeld(), held - 2 * chunkSize);
  // Again, overlapping: what went already is passed over.
  arena.giveBack(2, 4);
  EXPECT_EQ(arena.bytesHeld(), held - 3 * chunkSize);
  // The chunk still carved from stays, whatever the range.
  arena.giveBack(0, 100);
  EXPECT_EQ(arena.bytesHeld(), chunkSize);
  const Block& last = blocks.back();
  EXPECT_TRUE(intact(last));
  EXPECT_EQ(arena.chunkOf(last.bytes), 5u);
  // A chunk given back is the next one taken, and new blocks do not land on
  // the last one.
  void* next = takeChunk();
  EXPECT_NE(reinterpret_cast<std::uintptr_t>(next),
            reinterpret_cast<std::uintptr_t>(last.bytes) & ~(chunkSize - 1));
  giveBackChunk(next);
  Block after = makeBlock(arena, 64, 0x77);
  EXPECT_TRUE(intact(last));
  EXPECT_TRUE(intact(after));
}

TEST(Arena, ReleasesTheTailOfAChunkAndKeepsWhatComesBefore) {
  Arena arena;
  Block before = makeBlock(arena, 100, 0x11);
  std::vector<Block> after;
  while (arena.chunkOf(after.empty() ? before.bytes : after.back().bytes) == 0u) {
    after.push_back(makeBlock(arena, 30'000, 0x22));
  }
  const std::size_t held = arena.bytesHeld();
  arena.releaseTail(0, before.bytes + before.size);
  EXPECT_TRUE(intact(before));
  // The chunk stays the arena's; only its pages went.
  EXPECT_EQ(arena.bytesHeld(), held);
  EXPECT_TRUE(intact(after.back()));
  if (!addressSanitizer) {
    // Pages handed back read as zero when touched again.
    EXPECT_EQ(after[after.size() - 2].bytes[0], 0);
  }
  // The chunk still carved from keeps its pages whatever is asked.
  arena.releaseTail(1, after.back().bytes);
  EXPECT_TRUE(intact(after.back()));
}

TEST(Arena, AChunkThatComesBackToTheSameArenaHasItsNewPlace) {
  Arena arena;
  Block first = makeBlock(arena, 64, 1);
  while (arena.chunkOf(makeBlock(arena, 60'000, 2).bytes) < 2u) {
  }
  arena.giveBack(0, 1);
  // The chunk just given back is kept and taken again for the next chunk.
  std::optional<std::size_t> place;
  do {
    place = arena.chunkOf(makeBlock(arena, 60'000, 3).bytes);
  } while (place < 3u);
  EXPECT_EQ(arena.chunkOf(first.bytes), 3u);
}

std::uint64_t orderOf(const Arena& arena, const Block& block) {
  return Arena::orderOf(*arena.chunkOf(block.bytes), block.bytes);
}

TEST(Arena, GivesBackLargeBlocksByTheirPlaceInTheOrder) {
  // Too large for the rest of any chunk.
  constexpr std::size_t large = chunkSize;
  Arena arena;
  Block first = makeBlock(arena, 64, 1);
  Block inside = makeBlock(arena, large, 2);
  Block kept = makeBlock(arena, large, 3, true);
  Block middle = makeBlock(arena, 64, 4);
  Block later = makeBlock(arena, large, 5);
  Block last = makeBlock(arena, 64, 6);
  ASSERT_FALSE(arena.chunkOf(inside.bytes));
  const std::uint64_t afterFirst = orderOf(arena, first) + first.size;
  const std::uint64_t inMiddle = orderOf(arena, middle);
  // The large block made between two carved ones stands between them, and
  // the kept one nowhere.
  const std::uint64_t insideOrder = arena.nextLarge(afterFirst);
  EXPECT_GE(insideOrder, afterFirst);
  EXPECT_LE(insideOrder, inMiddle);
  EXPECT_GT(arena.nextLarge(insideOrder + 1), inMiddle);
  const std::size_t held = arena.bytesHeld();
  EXPECT_EQ(arena.giveBackLarge(afterFirst, inMiddle), arena.nextLarge(inMiddle + 1));
  EXPECT_EQ(arena.bytesHeld(), held - large);
  EXPECT_TRUE(intact(kept));
  EXPECT_TRUE(intact(later));
  // Again, over what went already: only the block not yet given back goes.
  EXPECT_EQ(arena.giveBackLarge(afterFirst, orderOf(arena, last)), UINT64_MAX);
  EXPECT_EQ(arena.bytesHeld(), held - 2 * large);
  EXPECT_EQ(arena.nextLarge(0), UINT64_MAX);
  EXPECT_TRUE(intact(first));
  EXPECT_TRUE(intact(middle));
  EXPECT_TRUE(intact(last));
  EXPECT_TRUE(intact(kept));
}

TEST(Arena, ALargeBlockMadeWhenTheChunkIsFullStandsAfterIt) {
  Arena arena;
  // Blocks that fill the first chunk exactly, then a large one: it stands
  // after all of them, where the next chunk begins.
  std::vector<Block> filling;
  for (std::size_t i = 0; i < chunkSize / Arena::kLargestCarved; ++i) {
    filling.push_back(makeBlock(arena, Arena::kLargestCarved, 7));
  }
  ASSERT_EQ(arena.chunkOf(filling.back().bytes), 0u);
  ASSERT_FALSE(arena.chunkOf(makeBlock(arena, 2 * Arena::kLargestCarved, 8).bytes));
  Block next = makeBlock(arena, 64, 9);
  ASSERT_EQ(arena.chunkOf(next.bytes), 1u);
  const std::uint64_t end = orderOf(arena, filling.back()) + Arena::kLargestCarved;
  EXPECT_EQ(arena.nextLarge(end), end);
  EXPECT_LE(arena.nextLarge(end), orderOf(arena, next));
}

TEST(Arena, UnderAddressSanitizerGivenBackAndUncarvedMemoryIsPoisoned) {
  if (!addressSanitizer) GTEST_SKIP() << "only AddressSanitizer marks memory";
  Arena arena;
  Block gone = makeBlock(arena, 40, 4);
  EXPECT_FALSE(__asan_region_is_poisoned(gone.bytes, gone.size));
  // Past the last block carved lies memory no block holds yet.
  EXPECT_TRUE(__asan_address_is_poisoned(gone.bytes + 48));
  while (arena.chunkOf(makeBlock(arena, 60'000, 5).bytes) < 1u) {
  }
  arena.giveBack(0, 1);
  EXPECT_TRUE(__asan_address_is_poisoned(gone.bytes));
}

}  // namespace
}  // namespace pv
