#include "client/body_buffer.h"

#include <algorithm>
#include <cstring>

namespace pv {

bool BodyBuffer::take(std::string_view data) {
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

std::size_t BodyBuffer::give(char* out, std::size_t capacity) {
  std::size_t count = std::min(capacity, size());
  std::memcpy(out, bytes_.data() + given_, count);
  given_ += count;
  return count;
}

}  // namespace pv
