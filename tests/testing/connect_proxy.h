#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pv::testing {

// A CONNECT proxy on 127.0.0.1 at a free port. It tunnels a target such as
// "api.pardenvale.test:443" to the local port it is routed to, without ever
// resolving the name, and refuses every other target with 403.
class ConnectProxy {
 public:
  // `routes` maps "host:port" as the client asks for it to a port on 127.0.0.1.
  // Each CONNECT is answered only after `answerDelay`, as a busy proxy would.
  explicit ConnectProxy(std::map<std::string, int> routes,
                        std::chrono::milliseconds answerDelay = {});
  ~ConnectProxy();
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;

  // "http://127.0.0.1:PORT".
  std::string url() const;
  int port() const { return port_; }
  // Every target asked for so far, in order, refused ones included.
  std::vector<std::string> targets() const;

 private:
  void acceptLoop();
  void serve(int client);
  void relay(int client, int upstream);
  bool waitReadable(int fd);

  std::map<std::string, int> routes_;
  std::chrono::milliseconds answerDelay_;
  int listener_ = -1;
  int port_ = 0;
  // Closing the write end wakes every thread that polls the read end.
  int stopPipe_[2] = {-1, -1};
  mutable std::mutex mutex_;
  std::vector<std::string> targets_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

}  // namespace pv::testing
