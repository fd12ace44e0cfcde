#include "core/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace pv {

namespace {

constexpr std::uintptr_t hugePage = std::uintptr_t{2} << 20;

void advise(std::uintptr_t begin, std::uintptr_t end) {
#ifdef MADV_HUGEPAGE
  begin = (begin + hugePage - 1) & ~(hugePage - 1);
  end &= ~(hugePage - 1);
  if (begin < end) {
    // The range is rounded to whole huge pages, so it is computed as integers.
    void* start = reinterpret_cast<void*>(begin);  // NOLINT(performance-no-int-to-ptr)
    (void)madvise(start, end - begin, MADV_HUGEPAGE);
  }
#else
  (void)begin;
  (void)end;
#endif
}

}  // namespace

void adviseHugePages(std::string& text) {
  // Below a few huge pages the saving is too small to be worth a system call.
  if (text.capacity() - text.size() < 4 * hugePage) return;
  auto begin = reinterpret_cast<std::uintptr_t>(text.data() + text.size());
  advise(begin, begin + (text.capacity() - text.size()));
}

}  // namespace pv
