#pragma once

#include <string_view>

namespace pv {

// True when `host` is an IP literal (IPv4 dotted decimal without leading zeros,
// or IPv6 text with an optional "%zone") that names a loopback address:
// 127.0.0.0/8, ::1, or an IPv4-mapped IPv6 form of 127.0.0.0/8.
bool isLoopbackIpLiteral(std::string_view host);

// True when `host` is an IP literal of either family, as above.
bool isIpLiteral(std::string_view host);

}  // namespace pv
