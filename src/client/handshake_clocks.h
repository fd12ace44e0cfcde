#pragma once

#include <chrono>
#include <optional>

#include "client/http.h"
#include "core/result.h"

namespace pv {

// When the TLS handshake with the server can begin, which is when its clock
// starts.
enum class ServerHandshake {
  // The server speaks plain http: there is none.
  none,
  // Once TCP to the server is connected.
  afterConnect,
  // Once the proxy has answered CONNECT: waiting for that answer is part of
  // connecting, not of the handshake.
  afterTunnel,
  // Behind a SOCKS proxy, whose negotiation libcurl does not report the end
  // of: the connection's own limit covers the handshake.
  unwatched,
};

// The TLS handshakes on the way to the server (the service's host, behind any proxy).
struct Route {
  // The proxy speaks https: a handshake with it comes first.
  bool httpsProxy = false;
  ServerHandshake server = ServerHandshake::none;
};

// What the connection has reached so far, as libcurl reports it.
struct ConnectionProgress {
  // TCP is connected to the first hop.
  bool connected = false;
  // The proxy has answered CONNECT.
  bool tunnelAnswered = false;
  // Some request head, to the proxy or through it, has gone out.
  bool requestSent = false;
  // The handshake with the server is over.
  bool serverSecured = false;
};

// The time each TLS handshake of a route has taken, every one held to one
// limit, so that a stalled handshake fails sooner than the connection as a
// whole would.
class HandshakeClocks {
 public:
  HandshakeClocks(Route route, std::chrono::milliseconds limit) : route_(route), limit_(limit) {}

  // Notes `progress` as it stood at `now`; fails once a handshake has taken
  // the limit without ending.
  Status advance(const ConnectionProgress& progress, Clock::time_point now);
  // When the handshake under way runs out of time, if one is.
  std::optional<Clock::time_point> expiry() const;

 private:
  // One handshake's clock: it starts once the way to its peer is open.
  struct Stopwatch {
    std::optional<Clock::time_point> start;
    bool done = false;
  };

  Status advanceOne(Stopwatch& watch, bool begun, bool over, Clock::time_point now) const;
  bool serverBegun(const ConnectionProgress& progress) const;

  Route route_;
  std::chrono::milliseconds limit_;
  Stopwatch proxy_;
  Stopwatch server_;
};

}  // namespace pv
