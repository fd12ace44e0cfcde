#include "json/blocks.h"

#include <sanitizer/asan_interface.h>

#include <atomic>
#include <cassert>
#include <cstdint>
#include <new>

#include "json/chunks.h"

namespace pv {

namespace {

constexpr std::size_t largestBlock = std::size_t{64} << 10;
// Marks the head of a chunk that blocks are carved from, so that a block
// handed back with a wrong size, which would send it to the wrong allocator,
// is caught where assertions are checked.
constexpr std::uint64_t chunkMagic = 0x70762d626c6f636bULL;

// The start of every chunk that blocks are carved from. The carving thread
// counts its blocks privately and adds the count to `balance` when it stops
// carving the chunk; every free subtracts one, on whatever thread. The chunk
// goes back when the balance comes back to zero after that, which is when its
// last block is gone.
struct ChunkHead {
  std::uint64_t magic = chunkMagic;
  std::atomic<std::int64_t> balance{0};
};

constexpr std::size_t headSize = blockMemory(sizeof(ChunkHead));

ChunkHead* chunkOf(void* block) {
  // Chunks are aligned to their size, so a block's chunk is found by masking.
  auto address = reinterpret_cast<std::uintptr_t>(block) & ~(chunkSize - 1);
  return reinterpret_cast<ChunkHead*>(address);  // NOLINT(performance-no-int-to-ptr)
}

void retire(ChunkHead* chunk) {
  // A stale block handed back later then finds no magic.
  chunk->magic = 0;
  giveBackChunk(chunk);
}

// A chunk that one thread carves blocks from, and the free part of it.
class Carver {
 public:
  Carver() = default;
  Carver(const Carver&) = delete;
  Carver& operator=(const Carver&) = delete;
  ~Carver() { stopCarving(); }

  void* carve(std::size_t size) {
    if (chunk_ == nullptr || size > static_cast<std::size_t>(end_ - next_)) renew();
    void* block = next_;
    next_ += size;
    ++carved_;
    ASAN_UNPOISON_MEMORY_REGION(block, size);
    return block;
  }

 private:
  void renew() {
    stopCarving();
    void* memory = takeChunk();
    ASAN_UNPOISON_MEMORY_REGION(memory, headSize);
    chunk_ = new (memory) ChunkHead;
    next_ = static_cast<char*>(memory) + headSize;
    end_ = static_cast<char*>(memory) + chunkSize;
  }
  void stopCarving() {
    if (chunk_ == nullptr) return;
    if (chunk_->balance.fetch_add(carved_, std::memory_order_acq_rel) + carved_ == 0) {
      retire(chunk_);
    }
    chunk_ = nullptr;
    carved_ = 0;
  }

  ChunkHead* chunk_ = nullptr;
  std::int64_t carved_ = 0;
  char* next_ = nullptr;
  char* end_ = nullptr;
};

thread_local Carver carver;
thread_local Carver lastingCarver;

void* allocateFrom(Carver& from, std::size_t size) {
  if (size > largestBlock) return ::operator new(size);
  return from.carve(blockMemory(size));
}

}  // namespace

void* allocateBlock(std::size_t size) {
  return allocateFrom(carver, size);
}

void* allocateLastingBlock(std::size_t size) {
  return allocateFrom(lastingCarver, size);
}

void freeBlock(void* block, std::size_t size) noexcept {
  if (block == nullptr) return;
  if (size > largestBlock) {
    ::operator delete(block);
    return;
  }
  ChunkHead* chunk = chunkOf(block);
  assert(chunk->magic == chunkMagic && "freeBlock: a block that no chunk holds, or a wrong size");
  ASAN_POISON_MEMORY_REGION(block, blockMemory(size));
  if (chunk->balance.fetch_sub(1, std::memory_order_acq_rel) == 1) retire(chunk);
}

}  // namespace pv
