#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace pv::testing {

// A TLS endpoint on 127.0.0.1 at a free port that relays what it decrypts to
// a plain port on 127.0.0.1, and the answers back. In front of a
// ConnectProxy it makes an https proxy.
class TlsFront {
 public:
  // Serves the PEM certificate chain and key; throws std::runtime_error when
  // they cannot be loaded or no port can be bound. Each client's handshake is
  // answered only after `handshakeDelay`, as a distant or busy proxy's would.
  TlsFront(const std::string& certFile, const std::string& keyFile, int upstreamPort,
           std::chrono::milliseconds handshakeDelay = {});
  ~TlsFront();
  TlsFront(const TlsFront&) = delete;
  TlsFront& operator=(const TlsFront&) = delete;

  // "https://127.0.0.1:PORT".
  std::string url() const;
  // How many clients completed a TLS handshake so far.
  int handshakes() const { return handshakes_; }

 private:
  void acceptLoop();
  void serve(int client);
  bool waitReadable(int fd);

  void* context_ = nullptr;  // SSL_CTX, kept out of this header
  int upstreamPort_;
  std::chrono::milliseconds handshakeDelay_;
  int listener_ = -1;
  int port_ = 0;
  // Closing the write end wakes every thread that polls the read end.
  int stopPipe_[2] = {-1, -1};
  std::atomic<int> handshakes_ = 0;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

}  // namespace pv::testing
