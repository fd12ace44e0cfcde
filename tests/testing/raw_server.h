#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace pv::testing {

// The head of one request as it arrived: request line and header lines.
struct RawRequest {
  std::string head;
  // The request target of the request line, as sent.
  std::string target() const;
  // The first value of header `name` (compared without regard to ASCII case),
  // or empty text.
  std::string header(std::string_view name) const;
};

// One accepted connection, handed to the handler after the request head.
class RawConnection {
 public:
  RawConnection(int fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {}
  // Sends all of `bytes`; false once the peer has gone or the server stops.
  bool send(std::string_view bytes);

 private:
  int fd_;
  const std::atomic<bool>& stopping_;
};

// A TCP server on 127.0.0.1 at a free port that answers each request with the
// bytes its handler sends, however malformed, and then closes the connection.
// It keeps the head of every request it received.
class RawServer {
 public:
  using Handler = std::function<void(const RawRequest&, RawConnection&)>;

  // Starts serving at once; each connection gets a thread of its own.
  explicit RawServer(Handler handler);
  // Stops accepting, cuts every open connection and waits for the handlers.
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:PORT".
  std::string baseUrl() const;
  // Every request head received so far, in order of arrival.
  std::vector<RawRequest> requests() const;

 private:
  // A connection's thread, and whether it has finished.
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  void acceptLoop();
  void joinFinished();
  void serve(int fd);

  Handler handler_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_ = false;
  mutable std::mutex mutex_;
  std::vector<RawRequest> requests_;
  std::vector<Worker> workers_;
  std::thread acceptor_;
};

}  // namespace pv::testing
