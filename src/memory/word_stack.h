#pragma once

#include <cstddef>
#include <cstdint>

namespace pv {

// A stack of 64-bit words in a mapping of its own (memory/pages.h), for a
// reader's values while their arrays and objects are open: a flat array of
// tiny values puts tens of millions of words on it.
//
// It grows by moving its pages to a larger mapping, never by copying them,
// so that an old and a new copy are never resident together; and as it is
// popped it hands the pages above its top back to the system, but for a few
// kept for the next pushes, so that popping the words of a large array while
// they are copied elsewhere leaves one copy resident, not two. Pointers and
// references into the stack hold until it next grows.
//
// One thread at a time.
class WordStack {
 public:
  // The size of the first mapping, made at the first push.
  static constexpr std::size_t kFirstBytes = std::size_t{64} << 10;
  // The bytes above the top that popping leaves resident.
  static constexpr std::size_t kKeptAboveTop = std::size_t{1} << 20;

  // A stack whose first mapping has `firstBytes` (rounded up to pages) and
  // that keeps `keptAboveTop` bytes of pages above its top as it is popped.
  explicit WordStack(std::size_t firstBytes = kFirstBytes,
                     std::size_t keptAboveTop = kKeptAboveTop);
  WordStack(const WordStack&) = delete;
  WordStack& operator=(const WordStack&) = delete;
  ~WordStack();

  std::size_t size() const { return static_cast<std::size_t>(top_ - base_); }
  std::uint64_t* data() { return base_; }
  std::uint64_t& back() { return top_[-1]; }

  // A new word on top, to be written before it is read.
  std::uint64_t& push() {
    if (top_ == end_) [[unlikely]]
      grow();
    return *top_++;
  }

  // Removes the words from the `size`th on, and gives back the pages that lie
  // more than keptAboveTop above the new top.
  void truncate(std::size_t size) {
    // Only pushes raise the top, so it stands highest just before a pop.
    if (top_ > touchedEnd_) touchedEnd_ = top_;
    top_ = base_ + size;
    if (static_cast<std::size_t>(touchedEnd_ - top_) * sizeof(std::uint64_t) > releaseFrom_) {
      releaseAboveTop();
    }
  }

 private:
  void grow();
  void releaseAboveTop();

  std::uint64_t* base_ = nullptr;
  std::uint64_t* top_ = nullptr;
  std::uint64_t* end_ = nullptr;
  // The end of the words that may be resident: as high as the top has stood
  // since pages last went back.
  std::uint64_t* touchedEnd_ = nullptr;
  const std::size_t firstBytes_;
  const std::size_t keptAboveTop_;
  // How far above the top the touched words reach before pages go back: the
  // kept bytes and a page.
  const std::size_t releaseFrom_;
};

}  // namespace pv
