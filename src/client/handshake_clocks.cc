#include "client/handshake_clocks.h"

namespace pv {

// The handshake with an https proxy runs from the moment TCP connects to it
// until the first request head goes out (or the tunnel is answered), and only
// then can the one with the server begin.
Status HandshakeClocks::advance(const ConnectionProgress& progress, Clock::time_point now) {
  if (route_.httpsProxy && !proxy_.done) {
    Status proxy = advanceOne(proxy_, progress.connected,
                              progress.requestSent || progress.tunnelAnswered, now);
    if (!proxy.ok() || !proxy_.done) return proxy;
  }
  if (route_.server == ServerHandshake::none || server_.done) return {};
  return advanceOne(server_, serverBegun(progress), progress.serverSecured, now);
}

std::optional<Clock::time_point> HandshakeClocks::expiry() const {
  std::optional<Clock::time_point> soonest;
  for (const Stopwatch* watch : {&proxy_, &server_}) {
    if (!watch->start || watch->done) continue;
    Clock::time_point end = *watch->start + limit_;
    if (!soonest || end < *soonest) soonest = end;
  }
  return soonest;
}

Status HandshakeClocks::advanceOne(Stopwatch& watch, bool begun, bool over,
                                   Clock::time_point now) const {
  if (watch.done) return {};
  if (over) {
    watch.done = true;
    return {};
  }
  if (!watch.start) {
    if (!begun) return {};
    watch.start = now;
  }
  if (now - *watch.start >= limit_) return Error("TLS handshake did not finish in time");
  return {};
}

bool HandshakeClocks::serverBegun(const ConnectionProgress& progress) const {
  switch (route_.server) {
    case ServerHandshake::afterConnect:
      return progress.connected;
    case ServerHandshake::afterTunnel:
      return progress.tunnelAnswered;
    case ServerHandshake::none:
    case ServerHandshake::unwatched:
      return false;
  }
  return false;
}

}  // namespace pv
