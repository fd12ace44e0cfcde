#pragma once

#include <cstddef>

namespace pv {

// Memory for documents and for the outputs made from them comes in chunks of
// 2 MiB aligned to their size. A chunk handed back is kept for the next taker
// while there are few: the output written from a document then fills the
// memory that the written parts of the document gave back, which costs no
// page faults, instead of memory never touched, which costs two to three
// milliseconds per megabyte on small virtual machines.
inline constexpr std::size_t chunkSize = std::size_t{2} << 20;

// A chunk, kept from an earlier giveBackChunk or newly mapped; its bytes are
// unspecified. Under AddressSanitizer the whole chunk is poisoned: the taker
// unpoisons what it uses. Ends the run when the system has no memory left
// (core/out_of_memory.h).
void* takeChunk();

// Hands back a chunk from takeChunk, on any thread.
void giveBackChunk(void* chunk) noexcept;

}  // namespace pv
