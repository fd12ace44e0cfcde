#pragma once

#include <string_view>

namespace pv {

// True when `hostname` is the name "localhost" in any letter case, by
// Unicode simple case folding.
bool isLocalhostName(std::string_view hostname);

// True when `hostname` names this machine without any name being resolved:
// "localhost" as above, or a loopback IP literal. Plain http is allowed only
// towards such a host, and no proxy ever stands between the client and it.
bool isLoopbackHost(std::string_view hostname);

}  // namespace pv
