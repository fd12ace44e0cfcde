#include "core/io.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace pv {

Status FdWriter::write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return Error(std::string("write failed: ") + std::strerror(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

Result<std::size_t> ViewSource::read(char* buffer, std::size_t capacity) {
  std::size_t count = std::min(capacity, text_.size());
  std::memcpy(buffer, text_.data(), count);
  text_.remove_prefix(count);
  return count;
}

Result<std::size_t> StringSource::read(char* buffer, std::size_t capacity) {
  std::size_t count = std::min({capacity, chunk_, text_.size() - offset_});
  std::memcpy(buffer, text_.data() + offset_, count);
  offset_ += count;
  return count;
}

}  // namespace pv
