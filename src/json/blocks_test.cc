#include "json/blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace pv {
namespace {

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
  blocks.erase(blocks.begin(), blocks.begin() + static_cast<std::ptrdiff_t>(blocks.size() / 2));
  for (std::size_t i = 0; i < 30'000; ++i) {
    blocks.push_back(makeBlock(sizeFor(i + 1), static_cast<unsigned char>(i * 3)));
  }
  for (const Block& block : blocks) {
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(block.bytes) % 16, 0u);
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
  for (std::size_t i = 0; i < 40'000; ++i) more.push_back(makeBlock(sizeFor(i), 0xa5));
  other.join();
  for (const Block& block : more) {
    ASSERT_TRUE(intact(block));
    freeBlock(block.bytes, block.size);
  }
}

TEST(Blocks, ContainersUseThemThroughTheAllocator) {
  std::vector<std::uint64_t, BlockAllocator<std::uint64_t>> numbers;
  for (std::uint64_t i = 0; i < 100'000; ++i) numbers.push_back(i * i);
  for (std::uint64_t i = 0; i < 100'000; ++i) ASSERT_EQ(numbers[i], i * i);
}

}  // namespace
}  // namespace pv
