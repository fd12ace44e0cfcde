#include "testing/dead_ends.h"

#include <unistd.h>

#include <stdexcept>

#include "testing/loopback_socket.h"

namespace pv::testing {

SilentPort::SilentPort() {
  listener_ = bindLoopback(64, port_);
}
SilentPort::~SilentPort() {
  close(listener_);
}

// With a backlog of 0 the kernel queues one connection; once that place is
// taken it drops further connection requests, so their senders keep waiting.
UnansweredPort::UnansweredPort() {
  listener_ = bindLoopback(0, port_);
  filler_ = connectToLoopback(port_);
  if (filler_ < 0) throw std::runtime_error("could not fill a local test socket's backlog");
}

UnansweredPort::~UnansweredPort() {
  close(filler_);
  close(listener_);
}

ClosedPort::ClosedPort() {
  socket_ = bindLoopback(-1, port_);
}
ClosedPort::~ClosedPort() {
  close(socket_);
}

int freeLoopbackPort() {
  int port = 0;
  close(bindLoopback(-1, port));
  return port;
}

}  // namespace pv::testing
