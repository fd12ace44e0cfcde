#include "testing/dead_ends.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace pv::testing {

namespace {

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// A socket bound to a free port on 127.0.0.1, listening with `backlog`
// unless that is negative; sets `port`.
int boundSocket(int backlog, int& port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = loopback(0);
  socklen_t length = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      (backlog >= 0 && listen(fd, backlog) != 0) ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("could not bind a local test socket");
  }
  port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

SilentPort::SilentPort() {
  listener_ = boundSocket(64, port_);
}
SilentPort::~SilentPort() {
  close(listener_);
}

// With a backlog of 0 the kernel queues one connection; once that place is
// taken it drops further connection requests, so their senders keep waiting.
UnansweredPort::UnansweredPort() {
  listener_ = boundSocket(0, port_);
  filler_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = loopback(port_);
  if (filler_ < 0 || connect(filler_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("could not fill a local test socket's backlog");
  }
}

UnansweredPort::~UnansweredPort() {
  close(filler_);
  close(listener_);
}

ClosedPort::ClosedPort() {
  socket_ = boundSocket(-1, port_);
}
ClosedPort::~ClosedPort() {
  close(socket_);
}

int freeLoopbackPort() {
  int port = 0;
  close(boundSocket(-1, port));
  return port;
}

}  // namespace pv::testing
