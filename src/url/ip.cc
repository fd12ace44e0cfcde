#include "url/ip.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/ascii.h"

namespace pv {

namespace {

using Ipv4 = std::array<std::uint8_t, 4>;
using Ipv6 = std::array<std::uint8_t, 16>;

// Strict dotted decimal: exactly four parts, each 0 to 255, no leading zeros.
// Written by hand because inet_pton's leniency differs between C libraries.
std::optional<Ipv4> parseIpv4(std::string_view text) {
  Ipv4 address{};
  std::size_t part = 0;
  std::size_t i = 0;
  while (true) {
    const std::size_t start = i;
    unsigned value = 0;
    while (i < text.size() && ascii::isDigit(text[i]) && i - start < 3) {
      value = value * 10 + static_cast<unsigned>(text[i] - '0');
      ++i;
    }
    const std::size_t digits = i - start;
    if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) return std::nullopt;
    address[part++] = static_cast<std::uint8_t>(value);
    if (part == 4) break;
    if (i >= text.size() || text[i] != '.') return std::nullopt;
    ++i;
  }
  if (i != text.size()) return std::nullopt;
  return address;
}

// IPv6 text without its zone. An embedded IPv4 tail must itself be strict
// dotted decimal, which inet_pton does not promise everywhere.
std::optional<Ipv6> parseIpv6(std::string_view text) {
  if (text.find('.') != std::string_view::npos) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || !parseIpv4(text.substr(colon + 1))) return std::nullopt;
  }
  Ipv6 address{};
  const std::string terminated(text);
  if (inet_pton(AF_INET6, terminated.c_str(), address.data()) != 1) return std::nullopt;
  return address;
}

struct IpLiteral {
  bool isV4 = false;
  Ipv4 v4{};
  Ipv6 v6{};
};

// Parses either family; an IPv6 literal may carry a non-empty "%zone", and an
// IPv4-mapped IPv6 address is taken as the IPv4 address it maps.
std::optional<IpLiteral> parseIpLiteral(std::string_view host) {
  if (auto v4 = parseIpv4(host)) return IpLiteral{true, *v4, {}};
  const std::size_t percent = host.find('%');
  if (percent != std::string_view::npos && percent + 1 == host.size()) return std::nullopt;
  auto v6 = parseIpv6(host.substr(0, percent));
  if (!v6) return std::nullopt;
  constexpr std::array<std::uint8_t, 12> kMappedPrefix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  if (std::equal(kMappedPrefix.begin(), kMappedPrefix.end(), v6->begin())) {
    return IpLiteral{true, {(*v6)[12], (*v6)[13], (*v6)[14], (*v6)[15]}, {}};
  }
  return IpLiteral{false, {}, *v6};
}

}  // namespace

bool isIpLiteral(std::string_view host) {
  return parseIpLiteral(host).has_value();
}

std::optional<IpAddress> parseIpAddress(std::string_view host) {
  const auto ip = parseIpLiteral(host);
  if (!ip) return std::nullopt;
  IpAddress address;
  if (ip->isV4) {
    std::copy(ip->v4.begin(), ip->v4.end(), address.bytes.begin());
    address.length = 4;
  } else {
    address.bytes = ip->v6;
    address.length = 16;
  }
  return address;
}

bool sharePrefix(const IpAddress& a, const IpAddress& b, int bits) {
  if (a.length != b.length || bits < 0 || bits > a.length * 8) return false;
  const auto whole = static_cast<std::size_t>(bits / 8);
  if (!std::equal(a.bytes.begin(), a.bytes.begin() + whole, b.bytes.begin())) return false;
  if (bits % 8 == 0) return true;
  const unsigned mask = (0xFFu << (8 - bits % 8)) & 0xFFu;
  return (a.bytes[whole] & mask) == (b.bytes[whole] & mask);
}

bool isLoopbackIpLiteral(std::string_view host) {
  const auto ip = parseIpLiteral(host);
  if (!ip) return false;
  if (ip->isV4) return ip->v4[0] == 127;
  constexpr Ipv6 kLoopback = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  return ip->v6 == kLoopback;
}

}  // namespace pv
