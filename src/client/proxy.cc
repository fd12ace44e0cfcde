#include "client/proxy.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string_view>

#include "core/ascii.h"
#include "url/ip.h"
#include "url/loopback.h"

namespace pv {

namespace {

// The upper-case variable wins over its lower-case twin.
std::string firstSet(const Getenv& getenv, const std::string& upper, const std::string& lower) {
  std::string value = getenv(upper);
  return value.empty() ? getenv(lower) : value;
}

bool inRange(std::string_view cidr, const IpAddress& address) {
  std::size_t slash = cidr.find('/');
  std::optional<IpAddress> network = parseIpAddress(cidr.substr(0, slash));
  std::string_view digits = cidr.substr(slash + 1);
  int bits = -1;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), bits);
  if (error != std::errc() || end != digits.data() + digits.size()) return false;
  return network && sharePrefix(*network, address, bits);
}

// A name matches itself and every name below it; a leading "." or "*." is
// only a reminder of the latter.
bool inDomain(std::string_view domain, const std::string& host) {
  if (domain.starts_with("*.")) {
    domain.remove_prefix(2);
  } else if (domain.starts_with('.')) {
    domain.remove_prefix(1);
  }
  if (domain.empty()) return false;
  if (host == domain) return true;
  return host.size() > domain.size() && host.ends_with(domain) &&
         host[host.size() - domain.size() - 1] == '.';
}

// An address is matched by addresses and ranges only, and a name by names
// only: names are never resolved, and the text of an address is no name.
bool hostMatches(std::string_view pattern, const std::string& host) {
  if (std::optional<IpAddress> address = parseIpAddress(host)) {
    if (pattern.find('/') != std::string_view::npos) return inRange(pattern, *address);
    return parseIpAddress(pattern) == address;
  }
  if (pattern.find('/') != std::string_view::npos || parseIpAddress(pattern)) return false;
  return inDomain(pattern, host);
}

struct Exclusion {
  std::string_view host;
  std::string_view port;  // empty for every port
};

// "[v6]:port", "host:port" and bare hosts; an IPv6 address without brackets
// holds several colons and so never a port.
Exclusion splitPort(std::string_view entry) {
  if (entry.starts_with('[')) {
    std::size_t close = entry.find(']');
    if (close == std::string_view::npos) return {entry, {}};
    std::string_view rest = entry.substr(close + 1);
    return {entry.substr(1, close - 1), rest.starts_with(':') ? rest.substr(1) : rest};
  }
  std::size_t colon = entry.find(':');
  if (colon == std::string_view::npos || entry.find(':', colon + 1) != std::string_view::npos) {
    return {entry, {}};
  }
  return {entry.substr(0, colon), entry.substr(colon + 1)};
}

bool excluded(std::string_view noProxy, const Url& url) {
  std::string host = ascii::toLower(url.hostname());
  std::string port = effectivePort(url);
  while (!noProxy.empty()) {
    std::size_t comma = noProxy.find(',');
    std::string_view entry = ascii::trimBlanks(noProxy.substr(0, comma));
    noProxy.remove_prefix(comma == std::string_view::npos ? noProxy.size() : comma + 1);
    if (entry == "*") return true;
    if (entry.empty()) continue;
    std::string lowered = ascii::toLower(entry);
    Exclusion exclusion = splitPort(lowered);
    if ((exclusion.port.empty() || exclusion.port == port) && hostMatches(exclusion.host, host)) {
      return true;
    }
  }
  return false;
}

bool hasScheme(std::string_view proxy) {
  std::size_t end = proxy.find("://");
  if (end == std::string_view::npos || end == 0) return false;
  return std::all_of(proxy.begin(), proxy.begin() + static_cast<std::ptrdiff_t>(end), [](char c) {
    return ascii::isAlphanumeric(c) || c == '+' || c == '-' || c == '.';
  });
}

}  // namespace

Result<std::string> proxyFor(const Url& url, const Getenv& getenv) {
  bool https = url.scheme == "https";
  if (!https && url.scheme != "http") return std::string();
  if (!https && !getenv("REQUEST_METHOD").empty() && !getenv("HTTP_PROXY").empty()) {
    return errProxyInCgi;
  }
  std::string proxy = https ? firstSet(getenv, "HTTPS_PROXY", "https_proxy")
                            : firstSet(getenv, "HTTP_PROXY", "http_proxy");
  if (proxy.empty() || isLoopbackHost(url.hostname()) ||
      excluded(firstSet(getenv, "NO_PROXY", "no_proxy"), url)) {
    return std::string();
  }
  return hasScheme(proxy) ? proxy : "http://" + proxy;
}

}  // namespace pv
