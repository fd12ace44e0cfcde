#pragma once

namespace pv::testing {

// A port on 127.0.0.1 that takes TCP connections but never reads from them or
// answers: requests and TLS handshakes wait there until their time runs out.
class SilentPort {
 public:
  SilentPort();
  ~SilentPort();
  SilentPort(const SilentPort&) = delete;
  SilentPort& operator=(const SilentPort&) = delete;
  int port() const { return port_; }

 private:
  int listener_ = -1;
  int port_ = 0;
};

// A port on 127.0.0.1 whose backlog is full, so that a new connection attempt
// is never completed and waits until its time runs out.
class UnansweredPort {
 public:
  UnansweredPort();
  ~UnansweredPort();
  UnansweredPort(const UnansweredPort&) = delete;
  UnansweredPort& operator=(const UnansweredPort&) = delete;
  int port() const { return port_; }

 private:
  int listener_ = -1;
  int filler_ = -1;
  int port_ = 0;
};

// A port on 127.0.0.1 held without listening: connecting to it is refused.
class ClosedPort {
 public:
  ClosedPort();
  ~ClosedPort();
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;
  int port() const { return port_; }

 private:
  int socket_ = -1;
  int port_ = 0;
};

// A port on 127.0.0.1 that was free a moment ago, for a server that must be
// told its port before it starts.
int freeLoopbackPort();

}  // namespace pv::testing
