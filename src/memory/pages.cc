#include "memory/pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include "core/out_of_memory.h"

namespace pv::pages {

std::size_t pageSize() {
  static const auto size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

std::size_t roundUp(std::size_t size) {
  const std::size_t page = pageSize();
  return (size + page - 1) & ~(page - 1);
}

void* map(std::size_t size) {
  void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) outOfMemory();
  return block;
}

void* grow(void* block, std::size_t size, std::size_t newSize) {
  void* moved = mremap(block, size, newSize, MREMAP_MAYMOVE);
  if (moved == MAP_FAILED) outOfMemory();
  return moved;
}

void release(void* begin, std::size_t size) {
  // Only advice, which an anonymous private mapping always takes: its pages
  // are dropped, and read as zero afterwards.
  (void)madvise(begin, size, MADV_DONTNEED);
}

void unmap(void* block, std::size_t size) noexcept {
  munmap(block, size);
}

}  // namespace pv::pages
