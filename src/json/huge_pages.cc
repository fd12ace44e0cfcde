#include "json/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace pv {

void adviseHugePages(std::string& text) {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t hugePage = std::uintptr_t{2} << 20;
  // Below a few huge pages the saving is too small to be worth a system call.
  if (text.capacity() - text.size() < 4 * hugePage) return;
  auto begin = reinterpret_cast<std::uintptr_t>(text.data() + text.size());
  auto end = reinterpret_cast<std::uintptr_t>(text.data() + text.capacity());
  begin = (begin + hugePage - 1) & ~(hugePage - 1);
  end &= ~(hugePage - 1);
  (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)text;
#endif
}

}  // namespace pv
