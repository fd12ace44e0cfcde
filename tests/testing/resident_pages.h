#pragma once

#include <cstddef>

namespace pv::testing {

// How many of the pages of the `size` bytes at `begin` (page-aligned) are
// resident now, as the system counts them.
std::size_t residentPages(const void* begin, std::size_t size);

}  // namespace pv::testing
