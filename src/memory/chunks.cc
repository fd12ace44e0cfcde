#include "memory/chunks.h"

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>

#include "core/out_of_memory.h"

namespace pv {

namespace {

// Enough to take in what the written part of a large document gives back
// while its output grows, without keeping much memory from the system.
constexpr std::size_t keptLimit = 32;

// Chunks handed back and not yet taken again. Chunks move rarely (one per
// 2 MiB of document or output), so a lock costs nothing that shows.
class KeptChunks {
 public:
  void* take() {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_ > 0 ? chunks_[--count_] : nullptr;
  }
  bool keep(void* chunk) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (count_ == chunks_.size()) return false;
    chunks_[count_++] = chunk;
    return true;
  }

 private:
  std::mutex mutex_;
  std::array<void*, keptLimit> chunks_{};
  std::size_t count_ = 0;
};

KeptChunks& keptChunks() {
  // Never destroyed, so that chunks handed back by destructors that run at
  // exit still find it.
  static auto* kept = new KeptChunks;
  return *kept;
}

char* alignedToChunk(char* address) {
  auto bits = reinterpret_cast<std::uintptr_t>(address);
  bits = (bits + chunkSize - 1) & ~(chunkSize - 1);
  return reinterpret_cast<char*>(bits);  // NOLINT(performance-no-int-to-ptr)
}

// Maps a chunk aligned to its own size: twice the size is mapped and the
// unaligned ends are given back.
void* mapChunk() {
  void* area =
      mmap(nullptr, 2 * chunkSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) outOfMemory();
  char* begin = static_cast<char*>(area);
  char* aligned = alignedToChunk(begin);
  if (aligned > begin) munmap(begin, static_cast<std::size_t>(aligned - begin));
  char* tail = aligned + chunkSize;
  std::size_t tailSize = static_cast<std::size_t>(begin + 2 * chunkSize - tail);
  if (tailSize > 0) munmap(tail, tailSize);
#ifdef MADV_HUGEPAGE
  // Only advice: one fault fills the chunk where huge pages are offered. The
  // first chunk of a run is enough for small documents and outputs, which
  // should not pay for a whole huge page.
  static std::atomic<bool> firstMapped{false};
  if (firstMapped.exchange(true)) (void)madvise(aligned, chunkSize, MADV_HUGEPAGE);
#endif
  ASAN_POISON_MEMORY_REGION(aligned, chunkSize);
  return aligned;
}

}  // namespace

void* takeChunk() {
  if (void* kept = keptChunks().take()) return kept;
  return mapChunk();
}

void giveBackChunk(void* chunk) noexcept {
  ASAN_POISON_MEMORY_REGION(chunk, chunkSize);
  if (keptChunks().keep(chunk)) return;
  // Memory that is mapped again later must not start out poisoned.
  ASAN_UNPOISON_MEMORY_REGION(chunk, chunkSize);
  munmap(chunk, chunkSize);
}

}  // namespace pv
