/*
 * Replays scripted connection reports against HandshakeClocks and checks after each one whether
 * advance() fails and what expiry() answers. Each case is a route with a list of steps, fed in
 * order to one HandshakeClocks object, because a clock started or finished by one step affects the
 * next. Times are passed in, so a step at 60 seconds takes no real time.
 */
#include "client/handshake_clocks.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace pv {
namespace {

using std::chrono::milliseconds;

// A round figure that makes the expected times easy to follow: a handshake begun at 200 must
// expire at 1200.
constexpr milliseconds kLimit{1000};

// What libcurl reports at one moment, `at` milliseconds into the exchange, and
// what the clocks should make of it.
struct Step {
  int at;
  ConnectionProgress progress;
  bool fails;
  // Empty while no handshake is being timed. A step that fails still has a value, since running
  // out of time does not mark the clock as done.
  std::optional<int> expiresAt;
};

constexpr ConnectionProgress nothing{};
constexpr ConnectionProgress connected{.connected = true};
constexpr ConnectionProgress requestSent{.connected = true, .requestSent = true};
constexpr ConnectionProgress tunnelOpen{.connected = true, .tunnelAnswered = true};
// The CONNECT is itself a request head, so behind an https proxy requestSent is already true when
// the tunnel is answered.
constexpr ConnectionProgress tunnelOpenAfterProxy{
    .connected = true, .tunnelAnswered = true, .requestSent = true};
constexpr ConnectionProgress secured{.connected = true, .serverSecured = true};

// The limit is exclusive: with a start at 200, 1199 still passes and 1200 fails. In the row with
// both handshakes, the proxy's clock ends at 999, nothing is timed until the tunnel opens at 3000,
// and the server then gets its own full limit, up to 4000.
TEST(HandshakeClocks, TimeEachHandshakeOfTheRouteFromWhenItCanBegin) {
  struct Case {
    const char* name;
    Route route;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"an https server, from TCP connecting to it",
       {false, ServerHandshake::afterConnect},
       {{0, nothing, false, std::nullopt},
        {200, connected, false, 1200},
        {1199, connected, false, 1200},
        {1200, connected, true, 1200}}},
      {"an https server secured in time",
       {false, ServerHandshake::afterConnect},
       {{0, connected, false, 1000},
        {900, secured, false, std::nullopt},
        {60'000, secured, false, std::nullopt}}},
      {"waiting for the proxy to answer CONNECT is not counted",
       {false, ServerHandshake::afterTunnel},
       {{0, connected, false, std::nullopt},
        {5000, connected, false, std::nullopt},
        {5000, tunnelOpen, false, 6000},
        {6000, tunnelOpen, true, 6000}}},
      {"an https proxy first, then the server through its tunnel",
       {true, ServerHandshake::afterTunnel},
       {{0, connected, false, 1000},
        {999, requestSent, false, std::nullopt},
        {3000, requestSent, false, std::nullopt},
        {3000, tunnelOpenAfterProxy, false, 4000},
        {4000, tunnelOpenAfterProxy, true, 4000}}},
      {"a stalled https proxy",
       {true, ServerHandshake::afterTunnel},
       {{0, connected, false, 1000}, {1000, connected, true, 1000}}},
      {"an https proxy for a plain http server",
       {true, ServerHandshake::none},
       {{0, connected, false, 1000},
        {500, requestSent, false, std::nullopt},
        {60'000, requestSent, false, std::nullopt}}},
      {"plain http without a proxy",
       {false, ServerHandshake::none},
       {{0, connected, false, std::nullopt}, {60'000, connected, false, std::nullopt}}},
      {"an https server behind a SOCKS proxy",
       {false, ServerHandshake::unwatched},
       {{0, connected, false, std::nullopt}, {60'000, connected, false, std::nullopt}}},
  };
  const Clock::time_point start = Clock::now();
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // New clocks for each case, so no start time carries over from another route.
    HandshakeClocks clocks(row.route, kLimit);
    for (const Step& step : row.steps) {
      SCOPED_TRACE(step.at);
      Status advanced = clocks.advance(step.progress, start + milliseconds(step.at));
      ASSERT_EQ(!advanced.ok(), step.fails);
      if (step.fails) {
        EXPECT_EQ(advanced.error().message(), "TLS handshake did not finish in time");
      }
      std::optional<Clock::time_point> expected;
      if (step.expiresAt) expected = start + milliseconds(*step.expiresAt);
      // Compared after failing steps too, where the expiry equals the moment of the failure.
      EXPECT_EQ(clocks.expiry(), expected);
    }
  }
}

}  // namespace
}  // namespace pv
