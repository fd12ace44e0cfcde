/*
 * Manages the mapping under the inline push and truncate. push calls grow when top_ meets end_;
 * truncate raises touchedEnd_ and calls releaseAboveTop once the touched words reach far enough
 * above the new top.
 */
#include "memory/word_stack.h"

#include <cstdint>

#include "memory/pages.h"

namespace pv {

WordStack::WordStack(std::size_t firstBytes, std::size_t keptAboveTop)
    : firstBytes_(pages::roundUp(firstBytes == 0 ? 1 : firstBytes)),
      keptAboveTop_(keptAboveTop),
      releaseFrom_(keptAboveTop + pages::pageSize()) {}

WordStack::~WordStack() {
  if (base_ != nullptr) pages::unmap(base_, static_cast<std::size_t>(end_ - base_) * sizeof *base_);
}

void WordStack::grow() {
  // Positions are kept as word counts, since growing may move the mapping and leave the old
  // pointers invalid.
  const std::size_t size = static_cast<std::size_t>(top_ - base_);
  const std::size_t touched = static_cast<std::size_t>(touchedEnd_ - base_);
  const std::size_t bytes = static_cast<std::size_t>(end_ - base_) * sizeof *base_;
  const std::size_t newBytes = bytes == 0 ? firstBytes_ : 2 * bytes;
  void* mapping = bytes == 0 ? pages::map(newBytes) : pages::grow(base_, bytes, newBytes);
  base_ = static_cast<std::uint64_t*>(mapping);
  top_ = base_ + size;
  touchedEnd_ = base_ + touched;
  end_ = base_ + newBytes / sizeof *base_;
}

void WordStack::releaseAboveTop() {
  // Rounding up spares the page that holds the top word: with 4096-byte pages, nothing kept and
  // the top 8 bytes into a page, release starts 4088 bytes higher.
  const std::uintptr_t from =
      pages::roundUp(reinterpret_cast<std::uintptr_t>(top_) + keptAboveTop_);
  const std::uintptr_t to = pages::roundUp(reinterpret_cast<std::uintptr_t>(touchedEnd_));
  if (from >= to) return;
  pages::release(reinterpret_cast<void*>(from), to - from);  // NOLINT(performance-no-int-to-ptr)
  touchedEnd_ = reinterpret_cast<std::uint64_t*>(from);      // NOLINT(performance-no-int-to-ptr)
}

}  // namespace pv
