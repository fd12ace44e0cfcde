#pragma once

#include <cstddef>

namespace pv::pages {

// Memory mapped from the system in whole pages, for what outgrows the heap's
// habits: a mapping can grow without its contents being copied, and pages
// inside it can go back while the rest is still used.

// The size of a page on this system.
std::size_t pageSize();

// `size`, or an address, rounded up to a whole number of pages.
std::size_t roundUp(std::size_t size);

// A new mapping of `size` bytes, a whole number of pages, that read as zero.
// Ends the run when the system has no memory left (core/out_of_memory.h).
void* map(std::size_t size);

// The mapping `block` of `size` bytes grown to `newSize` (both whole pages),
// perhaps at another address: its pages move there, nothing is copied. Ends
// the run when the system has no memory left.
void* grow(void* block, std::size_t size, std::size_t newSize);

// Hands the `size` bytes of pages at `begin` (page-aligned, whole pages) back
// to the system; the mapping stays, and they read as zero if touched again.
void release(void* begin, std::size_t size);

// Unmaps the mapping `block` of `size` bytes.
void unmap(void* block, std::size_t size) noexcept;

}  // namespace pv::pages
