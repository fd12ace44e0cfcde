/*
 * Tests a host for loopback by name or by unbracketed IP literal; "[::1]" gives false.
 */
#include "url/loopback.h"

#include "unicode/unicode.h"
#include "url/ip.h"

namespace pv {

bool isLocalhostName(std::string_view hostname) {
  return equalFold(hostname, "localhost");
}

bool isLoopbackHost(std::string_view hostname) {
  return isLocalhostName(hostname) || isLoopbackIpLiteral(hostname);
}

}  // namespace pv
