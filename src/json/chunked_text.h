#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace pv {

// Text built by appending, held in chunks (json/chunks.h) rather than in one
// block: growing never moves or copies what is there, a chunk may be memory
// that a document just gave back, and the pieces go out in one gathered
// write. Appending never fails.
class ChunkedText {
 public:
  ChunkedText() = default;
  ChunkedText(ChunkedText&& other) noexcept;
  ChunkedText& operator=(ChunkedText&& other) noexcept;
  ChunkedText(const ChunkedText&) = delete;
  ChunkedText& operator=(const ChunkedText&) = delete;
  ~ChunkedText();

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
  void append(std::size_t count, char c);
  ChunkedText& operator+=(char c) {
    if (next_ == end_) startChunk();
    *next_++ = c;
    return *this;
  }
  ChunkedText& operator+=(std::string_view text) {
    append(text);
    return *this;
  }

  // The length in bytes.
  std::size_t size() const;
  // The text in order, one piece per chunk.
  std::vector<std::string_view> pieces() const;
  // The whole text as one string, for small texts and for checks.
  std::string text() const;

 private:
  void appendAcrossChunks(const char* bytes, std::size_t count);
  void startChunk();

  std::vector<char*> chunks_;
  // The free part of the last chunk.
  char* next_ = nullptr;
  char* end_ = nullptr;
};

}  // namespace pv
