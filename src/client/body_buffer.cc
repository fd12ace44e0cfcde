#include "client/body_buffer.h"

#include <algorithm>
#include <cstring>

namespace pv {

bool BodyBuffer::take(std::string_view data) {
  // Bytes are held during a loan only once it is full, so the order stays.
  if (lent_ != nullptr && lentFilled_ < lentCapacity_) {
    std::size_t count = std::min(data.size(), lentCapacity_ - lentFilled_);
    std::memcpy(lent_ + lentFilled_, data.data(), count);
    lentFilled_ += count;
    data.remove_prefix(count);
    if (data.empty()) return true;
    bytes_.erase(0, given_);
    given_ = 0;
    bytes_.append(data);
    return true;
  }
  if (!resuming_ && size() >= limit_) {
    paused_ = true;
    return false;
  }
  // Dropping what was read only once it is the larger part keeps the copying
  // proportional to the data.
  if (given_ > 0 && given_ >= bytes_.size() / 2) {
    bytes_.erase(0, given_);
    given_ = 0;
  }
  bytes_.append(data);
  return true;
}

void BodyBuffer::lend(char* out, std::size_t capacity) {
  if (size() > 0) return;
  lent_ = out;
  lentCapacity_ = capacity;
  lentFilled_ = 0;
}

std::size_t BodyBuffer::reclaim() {
  std::size_t filled = lentFilled_;
  lent_ = nullptr;
  lentCapacity_ = 0;
  lentFilled_ = 0;
  return filled;
}

std::size_t BodyBuffer::give(char* out, std::size_t capacity) {
  std::size_t count = std::min(capacity, size());
  std::memcpy(out, bytes_.data() + given_, count);
  given_ += count;
  return count;
}

}  // namespace pv
