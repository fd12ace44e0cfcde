#include "testing/resident_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <vector>

namespace pv::testing {

std::size_t residentPages(const void* begin, std::size_t size) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> resident((size + page - 1) / page);
  // mincore does not write through the address it takes.
  if (mincore(const_cast<void*>(begin), size, resident.data()) != 0) return 0;
  std::size_t count = 0;
  for (unsigned char flags : resident) count += flags & 1;
  return count;
}

}  // namespace pv::testing
