#pragma once

#include <cstddef>

namespace pv {

// Storage for the small blocks that decoded documents are made of: long
// texts, member and element arrays, container boxes. A large document is
// millions of them, made one after another and mostly freed together, so
// they are carved in order from 2 MiB chunks, each offered a huge page, and a
// chunk goes back to the system once its last block is freed. Blocks may be
// freed on any thread. Blocks of more than 64 KiB come from the general heap.
void* allocateBlock(std::size_t size);
// Frees a block from allocateBlock; `size` is the size it was made with.
void freeBlock(void* block, std::size_t size) noexcept;

// A standard allocator over allocateBlock, for the containers of documents.
template <typename T>
struct BlockAllocator {
  using value_type = T;

  BlockAllocator() = default;
  template <typename U>
  BlockAllocator(const BlockAllocator<U>& /*other*/) noexcept {}

  T* allocate(std::size_t count) { return static_cast<T*>(allocateBlock(count * sizeof(T))); }
  void deallocate(T* block, std::size_t count) noexcept { freeBlock(block, count * sizeof(T)); }

  friend bool operator==(const BlockAllocator& /*a*/, const BlockAllocator& /*b*/) { return true; }
};

}  // namespace pv
