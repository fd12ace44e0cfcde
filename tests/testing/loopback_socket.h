#pragma once

#include <chrono>
#include <string_view>

namespace pv::testing {

// A socket bound to a free port on 127.0.0.1, listening with `backlog` unless
// that is negative; sets `port`. Throws std::runtime_error when it cannot.
int bindLoopback(int backlog, int& port);

// A socket connected to `port` on 127.0.0.1, or -1 when the connection fails.
int connectToLoopback(int port);

// Sends all of `bytes` on socket `fd`; false once the peer has gone.
bool sendAll(int fd, std::string_view bytes);

// Waits until `fd` has data or an end to read; false when `stop` becomes
// readable first (a test server stops its threads by closing a pipe's write
// end) or polling fails.
bool waitReadable(int fd, int stop);

// Waits for `delay`; false when `stop` becomes readable first.
bool waitUnlessStopped(int stop, std::chrono::milliseconds delay);

}  // namespace pv::testing
