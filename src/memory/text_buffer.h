#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace pv {

// The growable text that every output is built in: text views and JSON
// documents alike append to it, and it goes out as its pieces in one gathered
// write. It is held in chunks (memory/chunks.h) rather than in one block:
// growing never moves or copies what is there, and a chunk may be memory that
// a document just gave back. Appending never fails.
class TextBuffer {
 public:
  TextBuffer() = default;
  TextBuffer(TextBuffer&& other) noexcept;
  TextBuffer& operator=(TextBuffer&& other) noexcept;
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;
  ~TextBuffer();

  void append(const char* bytes, std::size_t count) {
    if (count <= static_cast<std::size_t>(end_ - next_)) {
      if (count > 0) std::memcpy(next_, bytes, count);
      next_ += count;
    } else {
      appendAcrossChunks(bytes, count);
    }
  }
  void append(std::string_view text) { append(text.data(), text.size()); }
  // Appends `count` copies of `c`.
  void append(std::size_t count, char c) {
    if (count <= static_cast<std::size_t>(end_ - next_)) {
      if (count > 0) std::memset(next_, c, count);
      next_ += count;
    } else {
      appendAcrossChunks(count, c);
    }
  }
  TextBuffer& operator+=(char c) {
    if (next_ == end_) startChunk();
    *next_++ = c;
    return *this;
  }
  TextBuffer& operator+=(std::string_view text) {
    append(text);
    return *this;
  }

  // The length in bytes.
  std::size_t size() const;
  // The text in order, one piece per chunk.
  std::vector<std::string_view> pieces() const;
  // The whole text as one string, for small texts and for checks.
  std::string text() const;
  // The bytes after the first `size`, when they lie in one chunk, as they do
  // unless they cross the end of one; empty otherwise.
  std::string_view lastBytesAfter(std::size_t size) const;
  // Drops the bytes after the first `size`, which is at most size().
  void truncate(std::size_t size);

 private:
  void appendAcrossChunks(const char* bytes, std::size_t count);
  void appendAcrossChunks(std::size_t count, char c);
  void startChunk();

  std::vector<char*> chunks_;
  // The free part of the last chunk.
  char* next_ = nullptr;
  char* end_ = nullptr;
};

}  // namespace pv
