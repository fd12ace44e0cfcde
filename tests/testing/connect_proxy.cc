/*
 * Runs an HTTP CONNECT proxy on loopback that sends each known target to a local port and refuses
 * the others. One thread accepts clients and gives each its own thread, which reads the request,
 * records the target under mutex_, waits out the delay, answers and relays bytes. The threads
 * watch stopPipe_ while they wait, so the destructor can end them.
 */
#include "testing/connect_proxy.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "testing/loopback_socket.h"

namespace pv::testing {

ConnectProxy::ConnectProxy(std::map<std::string, int> routes, std::chrono::milliseconds answerDelay)
    : routes_(std::move(routes)), answerDelay_(answerDelay) {
  listener_ = bindLoopback(16, port_);
  if (pipe2(stopPipe_, O_CLOEXEC) != 0) {
    close(listener_);
    throw std::runtime_error("could not start the test proxy");
  }
  // Started last, because the thread uses the listener and the stop pipe at once.
  acceptor_ = std::thread([this] { acceptLoop(); });
}

ConnectProxy::~ConnectProxy() {
  // Closing the write end makes the read end report a hangup to every thread that polls it, and it
  // stays so, whereas a written byte could be consumed by one. The descriptors are closed only
  // after the joins, as the threads still use them.
  close(stopPipe_[1]);
  acceptor_.join();
  for (std::thread& connection : connections_) connection.join();
  close(stopPipe_[0]);
  close(listener_);
}

std::string ConnectProxy::url() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

std::vector<std::string> ConnectProxy::targets() const {
  std::lock_guard lock(mutex_);
  return targets_;
}

// True when `fd` has data (or an end) to read; false once the proxy stops.
bool ConnectProxy::waitReadable(int fd) {
  return testing::waitReadable(fd, stopPipe_[0]);
}

void ConnectProxy::acceptLoop() {
  while (waitReadable(listener_)) {
    int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // Only this thread adds connections, and the destructor joins it first.
    connections_.emplace_back([this, client] { serve(client); });
  }
}

void ConnectProxy::serve(int client) {
  std::string head;
  char chunk[1024];
  while (head.find("\r\n\r\n") == std::string::npos && waitReadable(client)) {
    ssize_t got = recv(client, chunk, sizeof chunk, 0);
    if (got <= 0) break;
    head.append(chunk, static_cast<std::size_t>(got));
  }
  std::string target;
  // "CONNECT example.test:443 HTTP/1.1" has its second space at 24, so 16 characters from 8 on
  // give "example.test:443". Other requests are recorded with an empty target and normally
  // refused.
  if (head.starts_with("CONNECT ")) target = head.substr(8, head.find(' ', 8) - 8);
  {
    std::lock_guard lock(mutex_);
    // Recorded before the answer goes out, so a client that has its answer finds its target in
    // targets().
    targets_.push_back(target);
  }
  if (!waitUnlessStopped(stopPipe_[0], answerDelay_)) {
    close(client);
    return;
  }
  auto route = routes_.find(target);
  int upstream = route == routes_.end() ? -1 : connectToLoopback(route->second);
  if (upstream < 0) {
    sendAll(client, "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  } else if (sendAll(client, "HTTP/1.1 200 Connection established\r\n\r\n")) {
    relay(client, upstream);
  }
  if (upstream >= 0) close(upstream);
  close(client);
}

void ConnectProxy::relay(int client, int upstream) {
  pollfd fds[3] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
  char chunk[16384];
  while (true) {
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The stop is checked before any data, so a busy connection cannot hold up the destructor.
    if (fds[2].revents != 0) return;
    for (int from = 0; from < 2; ++from) {
      if (fds[from].revents == 0) continue;
      ssize_t got = recv(fds[from].fd, chunk, sizeof chunk, 0);
      // The end of either side ends both directions; serve then closes both sockets. 1 - from
      // picks the opposite one: 0 reads the client and writes to upstream.
      if (got <= 0 ||
          !sendAll(fds[1 - from].fd, std::string_view(chunk, static_cast<std::size_t>(got))))
        return;
    }
  }
}

}  // namespace pv::testing
