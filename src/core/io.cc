#include "core/io.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace pv {

namespace {

Error writeError(int error) {
  return Error(std::string("write failed: ") + std::strerror(error));
}

// Blocks until `fd` takes bytes again or reports a condition that the next
// write turns into its error.
Status waitUntilWritable(int fd) {
  pollfd entry = {fd, POLLOUT, 0};
  while (::poll(&entry, 1, -1) < 0) {
    if (errno != EINTR) return writeError(errno);
  }
  return {};
}

}  // namespace

Status FdWriter::write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // Some runners hand over their pipes in non-blocking mode: a full pipe
      // is a reason to wait, not a failure.
      if (Status waited = waitUntilWritable(fd_); !waited) return waited;
    } else if (errno != EINTR) {
      return writeError(errno);
    }
  }
  return {};
}

bool FdWriter::isTerminal() const {
  return ::isatty(fd_) == 1;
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
