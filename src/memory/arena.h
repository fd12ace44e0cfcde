#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "memory/chunks.h"

namespace pv {

// The memory of one document: blocks carved in order from chunks
// (memory/chunks.h) and freed all together when the arena goes.
//
// Blocks made one after another lie one after another in the order of the
// chunks, so whatever the blocks made between two others hold lies in the
// chunks between theirs: once that part of the document will not be read
// again, those chunks can go back (giveBack) while the rest is still read.
// Kept blocks, which may be read from anywhere in the document, come from
// slabs of their own on the general heap that nothing gives back early: they
// are few, and a slab costs the memory it is made of, not a whole chunk. A
// large block that does not fit in the rest of its chunk or slab is mapped
// on its own, so that no large rest goes unused. A large ordered block still
// has its place in the order, just before the block carved next, and goes
// back with the part of the document it lies in (giveBackLarge); a kept
// one stays until the arena goes.
//
// One thread at a time.
class Arena {
 public:
  // Blocks of more than this many bytes are mapped on their own unless they
  // fit in the rest of the chunk carved from.
  static constexpr std::size_t kLargestCarved = std::size_t{64} << 10;
  // The size of the slabs that kept blocks are carved from.
  static constexpr std::size_t kKeptSlabSize = std::size_t{64} << 10;

  Arena() = default;
  Arena(Arena&& other) noexcept;
  Arena& operator=(Arena&& other) noexcept;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena();

  // `size` bytes aligned to 8, after every block allocated before.
  void* allocate(std::size_t size) { return ordered_.carve(size, *this); }
  // `size` bytes aligned to 8, kept until the arena goes.
  void* allocateKept(std::size_t size) { return kept_.carve(size, *this); }

  // The place in the order of chunks of the chunk that holds `block`, a block
  // from allocate; nothing for one from the heap or a kept one.
  std::optional<std::size_t> chunkOf(const void* block) const;
  // Gives back the ordered chunks from `first` up to but not including `end`;
  // ones already given back are passed over. What they held must not be
  // read again.
  void giveBack(std::size_t first, std::size_t end);
  // Hands the pages of the ordered chunk at `place` that lie wholly after
  // `from`, a place inside it, back to the system, the chunk itself staying;
  // what they held must not be read again. For a chunk that the part still
  // read shares.
  void releaseTail(std::size_t place, const void* from);

  // Where `block`, a block carved from the ordered chunk at `place`, stands
  // in the order of all ordered blocks, large ones included: blocks made
  // later stand higher.
  static std::uint64_t orderOf(std::size_t place, const void* block) {
    return (std::uint64_t{place} << chunkShift) |
           (reinterpret_cast<std::uintptr_t>(block) & (chunkSize - 1));
  }
  // Whether a large ordered block stands, or stood, in the order among the
  // blocks of the ordered chunk at `place`.
  bool largeStandsIn(std::size_t place) const {
    return place < largeIn_.size() && largeIn_[place] != 0;
  }
  // The place in the order of the first large ordered block not given back
  // that stands at `from` or higher; the highest value when there is none.
  std::uint64_t nextLarge(std::uint64_t from) const;
  // Gives back the large ordered blocks that stand from `from` up to and
  // including `to`; what they held must not be read again. Returns
  // nextLarge(to + 1).
  std::uint64_t giveBackLarge(std::uint64_t from, std::uint64_t to);

  // The memory the arena holds from the system: chunks not given back, and
  // large blocks.
  std::size_t bytesHeld() const;

 private:
  // Where blocks are carved from: a list of chunks (or slabs), the free part
  // of the last one.
  struct Carving {
    std::vector<char*> chunks;
    char* next = nullptr;
    char* end = nullptr;

    void* carve(std::size_t size, Arena& arena) {
      std::size_t rounded = (size + 7) & ~std::size_t{7};
      if (rounded > static_cast<std::size_t>(end - next)) return arena.carveSlowly(rounded, *this);
      void* block = next;
      next += rounded;
      return unpoisoned(block, rounded);
    }
  };

  // A block mapped on its own, and for an ordered one its place in the order.
  struct LargeBlock {
    void* block;
    std::size_t size;
    std::uint64_t order;
  };
  // The size of a chunk as a power of two.
  static constexpr unsigned chunkShift = 21;
  static_assert(chunkSize == std::size_t{1} << chunkShift);

  // Carves from a new chunk or slab, or maps a block too large for one.
  void* carveSlowly(std::size_t rounded, Carving& carving);
  void* mapLarge(std::size_t rounded, std::vector<LargeBlock>& into, std::uint64_t order);
  static void* unpoisoned(void* block, std::size_t size);
  void release() noexcept;

  Carving ordered_;
  Carving kept_;
  // Ordered large blocks, by their place in the order; a given back one has
  // no block.
  std::vector<LargeBlock> large_;
  std::vector<LargeBlock> keptLarge_;
  // For each place of an ordered chunk, how many large ordered blocks were
  // made while it was carved from.
  std::vector<std::uint32_t> largeIn_;
  std::size_t largeBytes_ = 0;
  // The ordered chunks by address, for chunkOf: each chunk's start and its
  // place in the order.
  std::vector<std::pair<std::uintptr_t, std::size_t>> byAddress_;
};

}  // namespace pv
