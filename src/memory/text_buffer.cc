/*
 * Appends, measures and cuts back a text held in equal-sized chunks. Every chunk but the last is
 * full, so sizes and positions follow from the chunk count and next_ alone. The inline appends
 * come here when the last chunk has too little room, and startChunk then points next_ and end_
 * into a new one.
 */
#include "memory/text_buffer.h"

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <utility>

#include "memory/chunks.h"

namespace pv {

TextBuffer::TextBuffer(TextBuffer&& other) noexcept
    : chunks_(std::move(other.chunks_)),
      next_(std::exchange(other.next_, nullptr)),
      end_(std::exchange(other.end_, nullptr)) {
  other.chunks_.clear();
}

// The chunks held here until now pass to `other`, which gives them back when it is destroyed.
TextBuffer& TextBuffer::operator=(TextBuffer&& other) noexcept {
  std::swap(chunks_, other.chunks_);
  std::swap(next_, other.next_);
  std::swap(end_, other.end_);
  return *this;
}

TextBuffer::~TextBuffer() {
  for (char* chunk : chunks_) giveBackChunk(chunk);
}

void TextBuffer::appendAcrossChunks(std::size_t count, char c) {
  while (count > 0) {
    if (next_ == end_) startChunk();
    std::size_t here = std::min(count, static_cast<std::size_t>(end_ - next_));
    std::memset(next_, c, here);
    next_ += here;
    count -= here;
  }
}

void TextBuffer::appendAcrossChunks(const char* bytes, std::size_t count) {
  while (count > 0) {
    if (next_ == end_) startChunk();
    std::size_t here = std::min(count, static_cast<std::size_t>(end_ - next_));
    std::memcpy(next_, bytes, here);
    next_ += here;
    bytes += here;
    count -= here;
  }
}

void TextBuffer::startChunk() {
  char* chunk = static_cast<char*>(takeChunk());
  // The chunk may be reused memory still marked as poisoned for the address sanitizer; without
  // this, the first write could be reported.
  ASAN_UNPOISON_MEMORY_REGION(chunk, chunkSize);
  chunks_.push_back(chunk);
  next_ = chunk;
  end_ = chunk + chunkSize;
}

std::size_t TextBuffer::size() const {
  if (chunks_.empty()) return 0;
  // With three chunks and 5 bytes in the last, this is 2 * chunkSize + 5.
  return (chunks_.size() - 1) * chunkSize + static_cast<std::size_t>(next_ - chunks_.back());
}

std::vector<std::string_view> TextBuffer::pieces() const {
  std::vector<std::string_view> pieces;
  pieces.reserve(chunks_.size());
  for (char* chunk : chunks_) {
    std::size_t used =
        chunk == chunks_.back() ? static_cast<std::size_t>(next_ - chunk) : chunkSize;
    pieces.emplace_back(chunk, used);
  }
  return pieces;
}

std::string TextBuffer::text() const {
  std::string whole;
  whole.reserve(size());
  for (std::string_view piece : pieces()) whole.append(piece);
  return whole;
}

std::string_view TextBuffer::lastBytesAfter(std::size_t size) const {
  if (chunks_.empty()) return {};
  std::size_t lastBegin = (chunks_.size() - 1) * chunkSize;
  if (size < lastBegin) return {};
  return {chunks_.back() + (size - lastBegin), next_};
}

void TextBuffer::truncate(std::size_t size) {
  // At equality the last chunk would hold no bytes, so it goes back too, and truncating to 0
  // leaves no chunk.
  while (!chunks_.empty() && size <= (chunks_.size() - 1) * chunkSize) {
    giveBackChunk(chunks_.back());
    chunks_.pop_back();
    // end_ has to follow to the chunk that is now last, or later appends would measure their room
    // against a chunk given back.
    next_ = end_ = chunks_.empty() ? nullptr : chunks_.back() + chunkSize;
  }
  if (!chunks_.empty()) next_ = chunks_.back() + (size - (chunks_.size() - 1) * chunkSize);
}

}  // namespace pv
