/*
 * Accepts loopback connections on one thread and serves each on a thread of its own, which reads
 * up to the blank line that ends the request head, records the head and lets the handler write raw
 * bytes before the connection is shut. The loops wait in short polls so that they look at
 * stopping_ in between. The mutex guards the recorded requests, which connection threads add to
 * while a test may be reading them.
 */
#include "testing/raw_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "testing/loopback_socket.h"

namespace pv::testing {

namespace {

// How often blocked loops look at the stop flag.
constexpr int pollMilliseconds = 20;
// A request head longer than this is cut off; no client of the tests sends one.
constexpr std::size_t headLimit = std::size_t{1024} * 1024;

bool waitFor(int fd, short events) {
  pollfd watched{fd, events, 0};
  return poll(&watched, 1, pollMilliseconds) > 0;
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

std::string RawRequest::target() const {
  std::size_t start = head.find(' ');
  if (start == std::string::npos) return {};
  std::size_t end = head.find(' ', start + 1);
  // For "GET /a HTTP/1.1", start is 3 and end is 6, which gives "/a".
  return head.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

std::string RawRequest::header(std::string_view name) const {
  std::string_view rest = head;
  for (std::size_t lineEnd = rest.find("\r\n"); lineEnd != std::string_view::npos;
       lineEnd = rest.find("\r\n")) {
    rest.remove_prefix(lineEnd + 2);
    // The stored head lacks its closing blank line, so the last header line has no line end: find
    // gives npos and substr takes all that is left.
    std::string_view line = rest.substr(0, rest.find("\r\n"));
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || !sameName(line.substr(0, colon), name)) continue;
    std::string_view value = line.substr(colon + 1);
    while (value.starts_with(' ') || value.starts_with('\t')) value.remove_prefix(1);
    return std::string(value);
  }
  return {};
}

bool RawConnection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    if (stopping_) return false;
    if (!waitFor(fd_, POLLOUT)) continue;
    ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return !stopping_;
}

RawServer::RawServer(Handler handler) : handler_(std::move(handler)) {
  listener_ = bindLoopback(64, port_);
  acceptor_ = std::thread([this] { acceptLoop(); });
}

RawServer::~RawServer() {
  stopping_ = true;
  // The acceptor goes first because it is the thread that adds to workers_; after that the list
  // can be walked without a lock.
  acceptor_.join();
  for (Worker& worker : workers_) {
    if (worker.thread.joinable()) worker.thread.join();
  }
  close(listener_);
}

std::string RawServer::baseUrl() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

std::vector<RawRequest> RawServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void RawServer::acceptLoop() {
  while (!stopping_) {
    if (!waitFor(listener_, POLLIN)) continue;
    int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Only this thread touches workers_ until the destructor joins it.
    joinFinished();
    // Shared by the thread and its Worker entry, so the flag stays in place when the vector moves
    // its entries.
    auto done = std::make_shared<std::atomic<bool>>(false);
    workers_.push_back(Worker{std::thread([this, fd, done] {
                                serve(fd);
                                *done = true;
                              }),
                              done});
  }
}

// Many short connections would otherwise keep a finished thread each.
void RawServer::joinFinished() {
  for (Worker& worker : workers_) {
    // The flag is set as the thread's last step, so this join hardly delays accepting.
    if (*worker.done && worker.thread.joinable()) worker.thread.join();
  }
  std::erase_if(workers_, [](const Worker& worker) { return !worker.thread.joinable(); });
}

void RawServer::serve(int fd) {
  std::string head;
  char piece[4096];
  while (!stopping_ && head.find("\r\n\r\n") == std::string::npos && head.size() < headLimit) {
    if (!waitFor(fd, POLLIN)) continue;
    ssize_t count = recv(fd, piece, sizeof piece, 0);
    if (count <= 0) break;
    head.append(piece, static_cast<std::size_t>(count));
  }
  // No blank line means that the peer left, the server is stopping or the head outgrew its limit;
  // the connection is then closed with nothing recorded.
  std::size_t end = head.find("\r\n\r\n");
  if (end != std::string::npos) {
    RawRequest request{head.substr(0, end)};
    {
      // Recorded before the handler answers, so a test that has its response already finds the
      // request in the list.
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    RawConnection connection(fd, stopping_);
    // Runs without the mutex, and at the same time as other connections' calls, so state that a
    // handler shares needs its own locking.
    handler_(request, connection);
  }
  shutdown(fd, SHUT_RDWR);
  close(fd);
}

}  // namespace pv::testing
