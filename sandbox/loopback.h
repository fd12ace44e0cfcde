#pragma once

namespace pv::sandbox {

// Whether this machine has the IPv6 loopback address: a container may not.
bool hasIpv6Loopback();

// A port that is free on 127.0.0.1, and on [::1] too when `ipv6`; 0 when none
// was found. Another program may still take it before it is used.
int freeLoopbackPort(bool ipv6);

// A socket connected to 127.0.0.1 at `port`, or -1.
int connectToLoopback(int port);

}  // namespace pv::sandbox
