/*
 * Runs a table of host strings through isIpLiteral and isLoopbackIpLiteral and compares both
 * answers with the expected ones. Both functions rest on the same parser in ip.cc, so a row checks
 * first whether the text parses and then how the resulting address is classified. The rows need no
 * order and share no state.
 */
#include "url/ip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pv {
namespace {

// Rows fill the fields by position, so two swapped flags still compile. A row with ip false must
// have loopback false too, because text that does not parse is never loopback.
struct Literal {
  std::string host;
  bool ip;
  bool loopback;
};

TEST(IpLiteral, RecognisesStrictLiteralsAndLoopback) {
  const std::vector<Literal> cases = {
      // IPv4 dotted decimal: exactly four parts of 0 to 255 without leading zeros.
      {"127.0.0.1", true, true},
      {"127.0.0.2", true, true},
      {"127.255.255.255", true, true},
      {"126.255.255.255", true, false},
      {"128.0.0.1", true, false},
      {"0.0.0.0", true, false},
      {"192.0.2.10", true, false},
      {"255.255.255.255", true, false},
      {"127.000.000.001", false, false},
      {"127.0.0.01", false, false},
      {"0127.0.0.1", false, false},
      {"127.1", false, false},
      {"127.0.1", false, false},
      {"127.0.0.1.1", false, false},
      {"127.0.0.", false, false},
      {"127..0.1", false, false},
      {"256.0.0.1", false, false},
      {"1270.0.0.1", false, false},
      {"127.0.0.-1", false, false},
      // Only a dot separates the parts.
      {"127x0x0x1", false, false},
      {"127,0,0,1", false, false},
      {"127:0:0:1", false, false},
      {"127 0 0 1", false, false},
      {"127.0.0x1", false, false},
      {"127.0.0.1x", false, false},
      {"+127.0.0.1", false, false},
      {"0x7f.0.0.1", false, false},
      {"2130706433", false, false},
      {"127.0.0.1 ", false, false},
      {"127.0.0.1%eth0", false, false},
      {"", false, false},
      {"localhost", false, false},
      // IPv6, with an optional non-empty zone.
      {"::1", true, true},
      {"0:0:0:0:0:0:0:1", true, true},
      {"0000:0000:0000:0000:0000:0000:0000:0001", true, true},
      {"::1%lo", true, true},
      {"::1%25lo", true, true},
      {"::1%", false, false},
      {"::", true, false},
      {"::2", true, false},
      {"fe80::1%en0", true, false},
      {"2001:db8::1", true, false},
      {"[::1]", false, false},
      {"::1::", false, false},
      {"12345::1", false, false},
      {"1:2:3:4:5:6:7:8:9", false, false},
      {"::g", false, false},
      // IPv4-mapped IPv6 counts as the IPv4 address it maps.
      {"::ffff:127.0.0.1", true, true},
      {"::FFFF:127.9.8.7", true, true},
      {"::ffff:7f00:1", true, true},
      {"::ffff:127.0.0.1%eth0", true, true},
      {"0:0:0:0:0:ffff:127.0.0.1", true, true},
      {"::ffff:192.0.2.10", true, false},
      {"::ffff:127.000.0.1", false, false},
      {"::ffff:127.0.0.01", false, false},
      {"::ffff:127.0.1", false, false},
      {"::ffff:127x0x0x1", false, false},
      // An IPv4-compatible address maps nothing.
      {"::127.0.0.1", true, false},
  };
  for (const Literal& want : cases) {
    // Every row fails at the same source lines, so the trace is what tells which host was wrong.
    SCOPED_TRACE(want.host);
    // EXPECT lets the remaining rows run after a mismatch, where ASSERT would end the test at the
    // first.
    EXPECT_EQ(isIpLiteral(want.host), want.ip);
    EXPECT_EQ(isLoopbackIpLiteral(want.host), want.loopback);
  }
}

}  // namespace
}  // namespace pv
