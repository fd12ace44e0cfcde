#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pv {

// Body bytes received and not yet read, which hold the sender back while the
// reader is behind: past `limit` bytes the sender is paused, and it may go on
// once the reader has drained the buffer below half of that. While the reader
// waits with nothing held, what arrives goes straight into the reader's own
// memory, so that a body that keeps up with its reader is copied only once.
class BodyBuffer {
 public:
  explicit BodyBuffer(std::size_t limit) : limit_(limit) {}

  // Appends `data` and returns true, or, when the buffer is full, takes
  // nothing, marks the sender paused and returns false. During a loan the
  // first bytes go into the lent memory and the rest, which cannot be refused
  // apart from them, is held whatever the limit.
  bool take(std::string_view data);
  // Lends the reader's `capacity` bytes at `out` until reclaim(); only while
  // nothing is held, so that the bytes stay in order.
  void lend(char* out, std::size_t capacity);
  // How many bytes the loan has received so far.
  std::size_t lentFilled() const { return lentFilled_; }
  // Ends the loan and returns how many bytes went into it.
  std::size_t reclaim();
  // Moves up to `capacity` of the oldest bytes to `out` and returns how many.
  std::size_t give(char* out, std::size_t capacity);
  // How many bytes wait to be read.
  std::size_t size() const { return bytes_.size() - given_; }

  // Calls `resume` when the sender is paused and the buffer has drained
  // enough; all that arrives during the call is taken.
  template <typename Resume>
  void resumeIfDrained(Resume&& resume) {
    if (!paused_ || size() >= limit_ / 2) return;
    // What a resumed sender delivers at once it has already decoded and holds;
    // refusing it would make it copy the rest once more each time, which for
    // a highly compressed body costs far more than taking it all in now.
    paused_ = false;
    resuming_ = true;
    resume();
    resuming_ = false;
  }

 private:
  std::size_t limit_;
  std::string bytes_;
  // The bytes before this offset have been read.
  std::size_t given_ = 0;
  bool paused_ = false;
  bool resuming_ = false;
  // The reader's memory on loan, or null.
  char* lent_ = nullptr;
  std::size_t lentCapacity_ = 0;
  std::size_t lentFilled_ = 0;
};

}  // namespace pv
