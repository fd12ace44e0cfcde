#include "core/io.h"

#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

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

Status FdWriter::writePieces(std::span<const std::string_view> pieces) {
  std::vector<iovec> left;
  left.reserve(pieces.size());
  for (std::string_view piece : pieces) {
    if (!piece.empty()) left.push_back({const_cast<char*>(piece.data()), piece.size()});
  }
  std::size_t next = 0;  // the first piece not written whole
  while (next < left.size()) {
    int count = static_cast<int>(std::min<std::size_t>(left.size() - next, IOV_MAX));
    ssize_t written = ::writev(fd_, left.data() + next, count);
    if (written >= 0) {
      // A partial write may end anywhere, even inside a piece.
      auto done = static_cast<std::size_t>(written);
      while (done > 0 && done >= left[next].iov_len) done -= left[next++].iov_len;
      if (done > 0) {
        left[next].iov_base = static_cast<char*>(left[next].iov_base) + done;
        left[next].iov_len -= done;
      }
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

Result<std::size_t> ViewSource::readSome(char* buffer, std::size_t capacity) {
  std::size_t count = std::min(capacity, text_.size());
  std::memcpy(buffer, text_.data(), count);
  text_.remove_prefix(count);
  return count;
}

Result<std::string_view> ViewSource::readViewSome(char*, std::size_t) {
  std::string_view lent = text_;
  // An empty rest still points into the text, for the copies of later reads.
  text_.remove_prefix(text_.size());
  return lent;
}

Result<std::size_t> StringSource::readSome(char* buffer, std::size_t capacity) {
  std::size_t count = std::min({capacity, chunk_, text_.size() - offset_});
  std::memcpy(buffer, text_.data() + offset_, count);
  offset_ += count;
  return count;
}

}  // namespace pv
