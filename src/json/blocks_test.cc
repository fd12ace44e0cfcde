/*
 * Fills new blocks with a mark byte and looks for it later, so that an overlap or a chunk reused
 * too early shows as a changed byte. Small blocks made on the main thread come from carvers that
 * outlast a single test, so the tests compare addresses with one another and expect no fixed
 * place. The chunk tests take and hand back whole chunks directly.
 */
#include "json/blocks.h"

#include <gtest/gtest.h>
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "json/chunks.h"

namespace pv {
namespace {

// Nothing frees a Block by itself; `size` is kept because freeBlock chooses the allocator by it.
struct Block {
  unsigned char* bytes;
  std::size_t size;
  unsigned char mark;
};

Block makeBlock(std::size_t size, unsigned char mark) {
  auto* bytes = static_cast<unsigned char*>(allocateBlock(size));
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
  // From 1 to 300 bytes: i = 9 gives 1 + 333 % 300 = 34.
  return 1 + (i * 37) % 300;
}

TEST(Blocks, BlocksAreAlignedAndKeepTheirBytesWhileOthersComeAndGo) {
  std::vector<Block> blocks;
  for (std::size_t i = 0; i < 60'000; ++i) {
    blocks.push_back(makeBlock(sizeFor(i), static_cast<unsigned char>(i)));
  }
  std::mt19937 random(7);
  std::shuffle(blocks.begin(), blocks.end(), random);
  // Freeing half in random order empties some chunks entirely; the rest must
  // keep their bytes, and new blocks must not land on them.
  for (std::size_t i = 0; i < blocks.size() / 2; ++i) freeBlock(blocks[i].bytes, blocks[i].size);
  // The freed half leaves the list, or the loops below would read it and free it twice.
  blocks.erase(blocks.begin(), blocks.begin() + static_cast<std::ptrdiff_t>(blocks.size() / 2));
  for (std::size_t i = 0; i < 30'000; ++i) {
    blocks.push_back(makeBlock(sizeFor(i + 1), static_cast<unsigned char>(i * 3)));
  }
  for (const Block& block : blocks) {
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(block.bytes) % 8, 0u);
    ASSERT_TRUE(intact(block));
  }
  for (const Block& block : blocks) freeBlock(block.bytes, block.size);
}

TEST(Blocks, BlocksMayBeFreedOnAnotherThread) {
  std::vector<Block> blocks;
  for (std::size_t i = 0; i < 40'000; ++i) blocks.push_back(makeBlock(sizeFor(i), 0x5a));
  std::thread other([&] {
    for (const Block& block : blocks) freeBlock(block.bytes, block.size);
  });
  // Carving goes on here meanwhile, in the chunk the other thread frees from.
  std::vector<Block> more;
  // Frees may run ahead of the carver's private count: 3 blocks carved and freed leave the balance
  // at -3, and adding the 3 when carving stops makes 0, which retires the chunk.
  for (std::size_t i = 0; i < 40'000; ++i) more.push_back(makeBlock(sizeFor(i), 0xa5));
  // Joined before the assertions, since a failing one returns at once and would destroy a running
  // thread.
  other.join();
  for (const Block& block : more) {
    ASSERT_TRUE(intact(block));
    freeBlock(block.bytes, block.size);
  }
}

std::uintptr_t chunkAddress(const void* block) {
  return reinterpret_cast<std::uintptr_t>(block) & ~(chunkSize - 1);
}

TEST(Blocks, LastingBlocksComeFromChunksOfTheirOwn) {
  Block fleeting = makeBlock(24, 1);
  Block lasting{static_cast<unsigned char*>(allocateLastingBlock(24)), 24, 2};
  std::memset(lasting.bytes, lasting.mark, lasting.size);
  EXPECT_NE(chunkAddress(fleeting.bytes), chunkAddress(lasting.bytes));
  EXPECT_TRUE(intact(fleeting));
  freeBlock(fleeting.bytes, fleeting.size);
  EXPECT_TRUE(intact(lasting));
  freeBlock(lasting.bytes, lasting.size);
}

TEST(Chunks, AChunkHandedBackIsTakenAgain) {
  void* first = takeChunk();
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % chunkSize, 0u);
  giveBackChunk(first);
  // Kept chunks form a stack, so the last one handed back comes out first. It had room there:
  // taking it either freed a place or found the stack empty.
  void* second = takeChunk();
  EXPECT_EQ(second, first);
  giveBackChunk(second);
}

#if defined(__SANITIZE_ADDRESS__) || (defined(__has_feature) && __has_feature(address_sanitizer))
constexpr bool addressSanitizer = true;
#else
constexpr bool addressSanitizer = false;
#endif

TEST(Blocks, UnderAddressSanitizerFreedAndUncarvedMemoryIsPoisoned) {
  if (!addressSanitizer) GTEST_SKIP() << "only AddressSanitizer marks memory";
  Block kept = makeBlock(40, 3);
  // Carved last, and its 40 bytes need no padding, so offset 48 below lies 8 bytes past its end.
  Block freed = makeBlock(40, 4);
  EXPECT_FALSE(__asan_region_is_poisoned(freed.bytes, freed.size));
  // Past the last block carved lies memory no block holds yet.
  EXPECT_TRUE(__asan_address_is_poisoned(freed.bytes + 48));
  freeBlock(freed.bytes, freed.size);
  EXPECT_TRUE(__asan_address_is_poisoned(freed.bytes));
  EXPECT_TRUE(intact(kept));
  freeBlock(kept.bytes, kept.size);
}

TEST(BlocksDeathTest, WithAssertionsABlockThatNoChunkHoldsIsRefused) {
#ifdef NDEBUG
  GTEST_SKIP() << "assertions are off";
#else
  // A chunk that blocks were never carved from has no magic in its head.
  auto* chunk = static_cast<unsigned char*>(takeChunk());
  // Taken chunks are poisoned, and AddressSanitizer would report the memset before freeBlock is
  // reached.
  ASAN_UNPOISON_MEMORY_REGION(chunk, 4096);
  std::memset(chunk, 0, 4096);
  EXPECT_DEATH(freeBlock(chunk + 64, 16), "no chunk holds");
  giveBackChunk(chunk);
#endif
}

}  // namespace
}  // namespace pv
