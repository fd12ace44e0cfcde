#include "memory/arena.h"

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

#include "memory/chunks.h"
#include "memory/pages.h"

namespace pv {

namespace {

// Where the chunk that starts at `address` stands, or would stand, in the
// arena's list of chunks by address.
template <typename ByAddress>
auto entryOf(ByAddress& byAddress, std::uintptr_t address) {
  return std::lower_bound(
      byAddress.begin(), byAddress.end(), address,
      [](const auto& entry, std::uintptr_t start) { return entry.first < start; });
}

}  // namespace

Arena::Arena(Arena&& other) noexcept
    : ordered_(std::exchange(other.ordered_, {})),
      kept_(std::exchange(other.kept_, {})),
      large_(std::exchange(other.large_, {})),
      keptLarge_(std::exchange(other.keptLarge_, {})),
      largeIn_(std::exchange(other.largeIn_, {})),
      largeBytes_(std::exchange(other.largeBytes_, 0)),
      byAddress_(std::exchange(other.byAddress_, {})) {}

Arena& Arena::operator=(Arena&& other) noexcept {
  if (this != &other) {
    release();
    ordered_ = std::exchange(other.ordered_, {});
    kept_ = std::exchange(other.kept_, {});
    large_ = std::exchange(other.large_, {});
    keptLarge_ = std::exchange(other.keptLarge_, {});
    largeIn_ = std::exchange(other.largeIn_, {});
    largeBytes_ = std::exchange(other.largeBytes_, 0);
    byAddress_ = std::exchange(other.byAddress_, {});
  }
  return *this;
}

Arena::~Arena() {
  release();
}

void Arena::release() noexcept {
  for (char* chunk : ordered_.chunks) {
    if (chunk != nullptr) giveBackChunk(chunk);
  }
  for (char* slab : kept_.chunks) ::operator delete(slab);
  for (const auto* blocks : {&large_, &keptLarge_}) {
    for (const LargeBlock& large : *blocks) {
      if (large.block != nullptr) pages::unmap(large.block, large.size);
    }
  }
}

void* Arena::unpoisoned(void* block, std::size_t size) {
  ASAN_UNPOISON_MEMORY_REGION(block, size);
  return block;
}

void* Arena::carveSlowly(std::size_t rounded, Carving& carving) {
  const bool kept = &carving == &kept_;
  if (rounded > (kept ? kKeptSlabSize : kLargestCarved)) {
    if (kept) return mapLarge(rounded, keptLarge_, 0);
    // It stands where the next carved block would: after every block made
    // before it, before every block made after it. The free part of the last
    // chunk may be empty, its start the end of the chunk.
    std::uint64_t order = std::uint64_t{ordered_.chunks.size()} << chunkShift;
    if (ordered_.next != nullptr) {
      order = (std::uint64_t{ordered_.chunks.size() - 1} << chunkShift) +
              static_cast<std::uint64_t>(ordered_.next - ordered_.chunks.back());
    }
    std::size_t place = order >> chunkShift;
    if (largeIn_.size() <= place) largeIn_.resize(place + 1);
    ++largeIn_[place];
    return mapLarge(rounded, large_, order);
  }
  carving.chunks.reserve(carving.chunks.size() + 1);
  if (kept) {
    auto* slab = static_cast<char*>(::operator new(kKeptSlabSize));
    carving.chunks.push_back(slab);
    carving.next = slab + rounded;
    carving.end = slab + kKeptSlabSize;
    return slab;
  }
  // The rest of the last chunk stays unused: a later block in it would lie
  // before this one in the order of chunks.
  char* chunk = static_cast<char*>(takeChunk());
  carving.chunks.push_back(chunk);
  auto address = reinterpret_cast<std::uintptr_t>(chunk);
  byAddress_.insert(entryOf(byAddress_, address), {address, carving.chunks.size() - 1});
  carving.next = chunk + rounded;
  carving.end = chunk + chunkSize;
  return unpoisoned(chunk, rounded);
}

void* Arena::mapLarge(std::size_t rounded, std::vector<LargeBlock>& into, std::uint64_t order) {
  std::size_t size = pages::roundUp(rounded);
  into.reserve(into.size() + 1);
  void* block = pages::map(size);
  into.push_back({block, size, order});
  largeBytes_ += size;
  return block;
}

namespace {

template <typename Blocks>
auto largeFrom(Blocks& blocks, std::uint64_t from) {
  return std::lower_bound(blocks.begin(), blocks.end(), from,
                          [](const auto& large, std::uint64_t at) { return large.order < at; });
}

}  // namespace

std::uint64_t Arena::nextLarge(std::uint64_t from) const {
  for (auto at = largeFrom(large_, from); at != large_.end(); ++at) {
    if (at->block != nullptr) return at->order;
  }
  return UINT64_MAX;
}

std::uint64_t Arena::giveBackLarge(std::uint64_t from, std::uint64_t to) {
  auto at = largeFrom(large_, from);
  for (; at != large_.end() && at->order <= to; ++at) {
    if (at->block == nullptr) continue;
    pages::unmap(at->block, at->size);
    largeBytes_ -= at->size;
    at->block = nullptr;
  }
  for (; at != large_.end(); ++at) {
    if (at->block != nullptr) return at->order;
  }
  return UINT64_MAX;
}

std::optional<std::size_t> Arena::chunkOf(const void* block) const {
  // Chunks are aligned to their size, so a block's chunk starts where its
  // address is cut down to a multiple of it.
  auto address = reinterpret_cast<std::uintptr_t>(block) & ~(chunkSize - 1);
  auto at = entryOf(byAddress_, address);
  if (at == byAddress_.end() || at->first != address) return std::nullopt;
  return at->second;
}

void Arena::giveBack(std::size_t first, std::size_t end) {
  end = std::min(end, ordered_.chunks.size());
  // The chunk carved from now may still take blocks.
  if (end == ordered_.chunks.size() && ordered_.next != nullptr) --end;
  for (std::size_t i = first; i < end; ++i) {
    char*& chunk = ordered_.chunks[i];
    if (chunk == nullptr) continue;
    // The address may come back as a new chunk of this arena.
    byAddress_.erase(entryOf(byAddress_, reinterpret_cast<std::uintptr_t>(chunk)));
    giveBackChunk(chunk);
    chunk = nullptr;
  }
}

void Arena::releaseTail(std::size_t place, const void* from) {
  if (place >= ordered_.chunks.size() || ordered_.chunks[place] == nullptr) return;
  char* chunk = ordered_.chunks[place];
  // The chunk still carved from may take blocks after `from`.
  if (chunk + chunkSize == ordered_.end) return;
  auto start = pages::roundUp(reinterpret_cast<std::uintptr_t>(from));
  auto end = reinterpret_cast<std::uintptr_t>(chunk) + chunkSize;
  if (start >= end) return;
  auto* tail = reinterpret_cast<char*>(start);  // NOLINT(performance-no-int-to-ptr)
  ASAN_POISON_MEMORY_REGION(tail, end - start);
  // The pages read as zero if touched again, which nothing does before the
  // chunk is handed on, and whoever takes it next writes before reading.
  pages::release(tail, end - start);
}

std::size_t Arena::bytesHeld() const {
  // Chunks given back are the ones no longer listed by address.
  return byAddress_.size() * chunkSize + kept_.chunks.size() * kKeptSlabSize + largeBytes_;
}

}  // namespace pv
