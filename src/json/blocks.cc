#include "json/blocks.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <new>

// Under AddressSanitizer every block comes from the general heap, so that a
// block used after it was freed is still caught.
#if defined(__SANITIZE_ADDRESS__)
#define PV_BLOCKS_FROM_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PV_BLOCKS_FROM_HEAP 1
#endif
#endif

namespace pv {

#ifdef PV_BLOCKS_FROM_HEAP

void* allocateBlock(std::size_t size) {
  return ::operator new(size);
}

void freeBlock(void* block, std::size_t /*size*/) noexcept {
  ::operator delete(block);
}

#else

namespace {

constexpr std::size_t chunkSize = std::size_t{2} << 20;
constexpr std::size_t largestBlock = std::size_t{64} << 10;
constexpr std::size_t blockAlignment = 16;

std::size_t roundUp(std::size_t size) {
  return (size + blockAlignment - 1) & ~(blockAlignment - 1);
}

// The start of every chunk; blocks follow it. The carving thread counts its
// blocks privately and adds the count here when it stops carving the chunk;
// every free subtracts one, on whatever thread. The chunk is unmapped when the
// balance comes back to zero after that, which is when its last block is gone.
struct ChunkHead {
  std::atomic<std::int64_t> balance{0};
};

constexpr std::size_t headSize = (sizeof(ChunkHead) + blockAlignment - 1) & ~(blockAlignment - 1);

ChunkHead* chunkOf(void* block) {
  // Chunks are aligned to their size, so a block's chunk is found by masking.
  auto address = reinterpret_cast<std::uintptr_t>(block) & ~(chunkSize - 1);
  return reinterpret_cast<ChunkHead*>(address);  // NOLINT(performance-no-int-to-ptr)
}

// Maps a chunk aligned to its own size: twice the size is mapped and the
// unaligned ends are given back.
ChunkHead* mapChunk() {
  void* area =
      mmap(nullptr, 2 * chunkSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) throw std::bad_alloc();
  char* begin = static_cast<char*>(area);
  char* aligned = reinterpret_cast<char*>(chunkOf(begin + chunkSize - 1));
  if (aligned > begin) munmap(begin, static_cast<std::size_t>(aligned - begin));
  char* tail = aligned + chunkSize;
  std::size_t tailSize = static_cast<std::size_t>(begin + 2 * chunkSize - tail);
  if (tailSize > 0) munmap(tail, tailSize);
#ifdef MADV_HUGEPAGE
  // Only advice: one fault fills the chunk where huge pages are offered. The
  // first chunk of a run is enough for small documents, which should not pay
  // for a whole huge page.
  static std::atomic<bool> firstMapped{false};
  if (firstMapped.exchange(true)) (void)madvise(aligned, chunkSize, MADV_HUGEPAGE);
#endif
  return new (aligned) ChunkHead;
}

void unmapChunk(ChunkHead* chunk) {
  munmap(chunk, chunkSize);
}

// The chunk that this thread carves blocks from, and the free part of it.
class Carver {
 public:
  Carver() = default;
  Carver(const Carver&) = delete;
  Carver& operator=(const Carver&) = delete;
  ~Carver() { retire(); }

  void* carve(std::size_t size) {
    if (chunk_ == nullptr || size > static_cast<std::size_t>(end_ - next_)) renew();
    void* block = next_;
    next_ += size;
    ++carved_;
    return block;
  }

 private:
  void renew() {
    retire();
    chunk_ = mapChunk();
    next_ = reinterpret_cast<char*>(chunk_) + headSize;
    end_ = reinterpret_cast<char*>(chunk_) + chunkSize;
  }
  void retire() {
    if (chunk_ == nullptr) return;
    if (chunk_->balance.fetch_add(carved_, std::memory_order_acq_rel) + carved_ == 0) {
      unmapChunk(chunk_);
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

}  // namespace

void* allocateBlock(std::size_t size) {
  if (size > largestBlock) return ::operator new(size);
  return carver.carve(roundUp(size == 0 ? 1 : size));
}

void freeBlock(void* block, std::size_t size) noexcept {
  if (block == nullptr) return;
  if (size > largestBlock) {
    ::operator delete(block);
    return;
  }
  ChunkHead* chunk = chunkOf(block);
  if (chunk->balance.fetch_sub(1, std::memory_order_acq_rel) == 1) unmapChunk(chunk);
}

#endif

}  // namespace pv
