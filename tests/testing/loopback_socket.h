#pragma once

namespace pv::testing {

// A socket bound to a free port on 127.0.0.1, listening with `backlog` unless
// that is negative; sets `port`. Throws std::runtime_error when it cannot.
int bindLoopback(int backlog, int& port);

// A socket connected to `port` on 127.0.0.1, or -1 when the connection fails.
int connectToLoopback(int port);

}  // namespace pv::testing
