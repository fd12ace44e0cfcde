#pragma once

#include <cstddef>

namespace pv {

// Storage for the blocks that decoded documents are made of: texts, arrays
// and objects. A large document is millions of them, made one after another
// and mostly freed in the order they were made, so they are carved in order
// from chunks (json/chunks.h), and a chunk goes back once its last block is
// freed. Blocks may be freed on any thread. Blocks are aligned to 8 bytes;
// those of more than 64 KiB come from the general heap.
void* allocateBlock(std::size_t size);

// Like allocateBlock, for a block likely to outlive most of those made around
// it, such as a text that many values of a document share: such blocks are
// carved from chunks of their own, so that one of them does not keep a chunk
// of blocks long freed from going back.
void* allocateLastingBlock(std::size_t size);

// Frees a block from allocateBlock or allocateLastingBlock; `size` is the size
// it was made with.
void freeBlock(void* block, std::size_t size) noexcept;

// The memory a block of `size` bytes takes in its chunk: blocks are aligned
// to 8 bytes, and an empty one takes one byte.
constexpr std::size_t blockMemory(std::size_t size) {
  constexpr std::size_t alignment = 8;
  return ((size == 0 ? 1 : size) + alignment - 1) & ~(alignment - 1);
}

}  // namespace pv
