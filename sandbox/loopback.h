#pragma once

#include <string>

namespace pv::sandbox {

// Whether this machine has the IPv6 loopback address: a container may not.
bool hasIpv6Loopback();

// A port that is free on 127.0.0.1, and on [::1] too when `ipv6`; 0 when none
// was found. Another program may still take it before it is used.
int freeLoopbackPort(bool ipv6);

// Why a server cannot listen at `port` of the loopback address (IPv6 when
// `ipv6`), found by trying it as the server does: the system's reason in
// lower case ("address already in use"), or "" when the port can be taken.
std::string whyCannotListen(bool ipv6, int port);

// A socket connected to 127.0.0.1 at `port`, or -1.
int connectToLoopback(int port);

}  // namespace pv::sandbox
