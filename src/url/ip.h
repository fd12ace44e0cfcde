#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace pv {

// The address an IP literal names: four bytes for IPv4 (an IPv4-mapped IPv6
// address included), sixteen for IPv6. A zone names an interface, not an
// address, and is not part of it.
struct IpAddress {
  std::array<std::uint8_t, 16> bytes{};
  int length = 0;  // 4 or 16
  bool operator==(const IpAddress&) const = default;
};

// The address of an IP literal as `isIpLiteral` accepts it, or nothing.
std::optional<IpAddress> parseIpAddress(std::string_view host);

// True when `a` and `b` are of one family and agree in their first `bits` bits.
bool sharePrefix(const IpAddress& a, const IpAddress& b, int bits);

// True when `host` is an IP literal (IPv4 dotted decimal without leading zeros,
// or IPv6 text with an optional "%zone") that names a loopback address:
// 127.0.0.0/8, ::1, or an IPv4-mapped IPv6 form of 127.0.0.0/8.
bool isLoopbackIpLiteral(std::string_view host);

// True when `host` is an IP literal of either family, as above.
bool isIpLiteral(std::string_view host);

}  // namespace pv
