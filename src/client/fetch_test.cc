/*
 * Checks what fetchRecordings sends and what message it gives for each way an exchange can go. The
 * FetchRecordings tests script a FakeTransport with responses or a failure, run the call, mostly
 * through outcome(), and compare the exact text and the requests the transport recorded. The
 * FetchRecordingsOnTheNetwork tests go through statusOver(), which passes no transport, so the
 * default one runs against local servers and proxies described by a made-up environment. There
 * serveRedirectChain() sets up the server, and its handler shares a ConnectionLog with the test,
 * which reads the request and connection counts once the call is over. No test passes an
 * ExchangeTimeLimit, so the limit at process level plays no part.
 */
#include "client/fetch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <random>
#include <string>

#include "client/proxy.h"
#include "client/redirect.h"
#include "testing/connect_proxy.h"
#include "testing/connection_log.h"
#include "testing/fake_environment.h"
#include "testing/fake_transport.h"
#include "testing/local_server.h"
#include "testing/test_ca.h"
#include "testing/tls_front.h"

namespace pv {
namespace {

using testing::FakeTransport;

// A status or detail case needs a recordingId here, because the response's own id is compared with
// it. The base URL is https on an address reserved for documentation, and tests that need another
// key or base URL overwrite the field afterwards.
Invocation invocationFor(Command command, std::string recordingId = "") {
  Invocation invocation;
  invocation.command = command;
  invocation.recordingId = std::move(recordingId);
  invocation.apiKey = "k3y";
  invocation.baseUrl = "https://192.0.2.10";
  return invocation;
}

// Pastes `data` in as it stands, so a caller can put a value of the wrong type or a duplicate key
// inside an otherwise good envelope. For example, {} becomes {"code":"OK","data":{}}.
std::string envelope(const std::string& data) {
  return R"({"code":"OK","data":)" + data + "}";
}

// fetchRecordings hands its getenv on only when it has to make a transport itself, so beside a
// FakeTransport this empty environment just fills the parameter.
const Getenv noEnvironment = testing::fakeEnvironment({});

// The message of the failure, or "ok".
std::string outcome(FakeTransport& transport, const Invocation& invocation) {
  // The limit argument is left at its null default, so TimeLimitScope does nothing and no clock
  // can end the test process.
  Result<JsonDocument> data = fetchRecordings(&transport, invocation, noEnvironment);
  return data ? "ok" : data.error().message();
}

TEST(FetchRecordings, SendsOneGetWithTheTwoHeaders) {
  FakeTransport transport;
  // The id in the reply has to equal the requested a/b, or the call would fail on the mismatch and
  // outcome() would not be "ok".
  transport.respond(200, envelope(R"({"recordingId":"a/b","state":"done"})"));
  Invocation invocation = invocationFor(Command::status, "a/b");
  // Leading, inner and trailing spaces show that the key goes into the header untouched.
  invocation.apiKey = " key with spaces ";
  ASSERT_EQ(outcome(transport, invocation), "ok");

  // An assertion that stops the test, since the next line indexes the first request.
  ASSERT_EQ(transport.requests().size(), 1u);
  const HttpRequest& request = transport.requests()[0];
  EXPECT_EQ(request.method, "GET");
  // The slash inside the id must be escaped as %2F, or it would split the id into two path
  // segments. fetchRecordings turns the URL into text and parses it again before sending, so this
  // also shows that the escape survives the round trip.
  EXPECT_EQ(request.url.toString(),
            "https://192.0.2.10/pardenvale/open/v1/recordings/a%2Fb/status");
  EXPECT_EQ(request.headers.get("Accept"), "application/json");
  // Two spaces follow Bearer: one from the scheme prefix, one from the start of the key.
  EXPECT_EQ(request.headers.get("Authorization"), "Bearer  key with spaces ");
}

// The refusal comes from recordingsURL, before any transport is touched, so no response is
// scripted and the request list must stay empty.
TEST(FetchRecordings, RefusedBaseUrlSendsNothing) {
  FakeTransport transport;
  Invocation invocation = invocationFor(Command::list);
  invocation.baseUrl = "http://192.0.2.10";
  EXPECT_EQ(outcome(transport, invocation),
            "remote hosts require https://; plain HTTP is allowed only for loopback hosts");
  EXPECT_TRUE(transport.requests().empty());
}

// The text inside a transport error must not reach the user. transportFailure looks for a known
// cause with is(), which sees through wrap(), so a cause wrapped twice is still found. Causes
// without a row in its table, such as errProxyInCgi or a plain refused connection, fall back to
// the general message.
TEST(FetchRecordings, GivesEachTransportFailureItsFixedMessage) {
  struct Case {
    Error error;
    std::string message;
  } cases[] = {
      {errTimeout.wrap("read: deadline"), "API request timed out"},
      {Error("connection refused"), "API request failed before receiving a response"},
      {errRedirectDowngrade.wrap("hook"), "redirect blocked: HTTPS downgrade"},
      {errRedirectOrigin, "redirect blocked: destination is outside the original origin"},
      {errTooManyRedirects.wrap("hook").wrap("client"), "redirect blocked: too many redirects"},
      {errTimeout.wrap("connect").wrap("client"), "API request timed out"},
      {errProxyInCgi, "API request failed before receiving a response"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    FakeTransport transport;
    transport.fail(c.error);
    EXPECT_EQ(outcome(transport, invocationFor(Command::list)), c.message);
  }
}

// Covers both forms of the status message. A code with a phrase shows it in parentheses, as in 404
// (Not Found), while 299, 306 and 599 have none and the parentheses are dropped. Success codes
// such as 204 are refused like the rest.
TEST(FetchRecordings, AcceptsOnlyStatus200) {
  struct Case {
    int status;
    std::string message;
  } cases[] = {
      {404, "API returned HTTP 404 (Not Found); expected HTTP 200"},
      {418, "API returned HTTP 418 (I'm a teapot); expected HTTP 200"},
      {204, "API returned HTTP 204 (No Content); expected HTTP 200"},
      {413, "API returned HTTP 413 (Request Entity Too Large); expected HTTP 200"},
      {510, "API returned HTTP 510 (Not Extended); expected HTTP 200"},
      {300, "API returned HTTP 300 (Multiple Choices); expected HTTP 200"},
      {302, "API returned HTTP 302 (Found); expected HTTP 200"},  // no Location: final
      {299, "API returned HTTP 299; expected HTTP 200"},
      {306, "API returned HTTP 306; expected HTTP 200"},
      {599, "API returned HTTP 599; expected HTTP 200"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    FakeTransport transport;
    // The body is an envelope that would pass with status 200, so the status alone can be what
    // fails the call.
    transport.respond(c.status, envelope(R"({"list":[]})"));
    EXPECT_EQ(outcome(transport, invocationFor(Command::list)), c.message);
  }
}

// The rows follow the order of the checks: one JSON value, then code, then data, then what the
// command needs. After a good envelope, a second value, a stray letter or an open brace all make
// the second read in decodeEnvelope yield something other than a clean end, while trailing white
// space passes. The ids r1 and R1 differ, so case counts. When recordingId appears twice, the
// later r2 is the one compared. A blank code counts as non-empty and fails only as not OK, whereas
// a blank recordingId or state counts as empty.
TEST(FetchRecordings, AcceptsOnlyOneEnvelopeHoldingTheCommandsDocument) {
  const std::string oneEnvelope = "invalid API response: expected one JSON envelope object";
  // A bare member without braces, to be spliced between others, so that the detail rows on
  // data.result differ in nothing else.
  const std::string progress = R"("progress":{})";
  struct Case {
    Command command;
    std::string body;
    std::string message;
  } cases[] = {
      {Command::list, "", oneEnvelope},
      {Command::list, "null", oneEnvelope},
      {Command::list, "[]", oneEnvelope},
      {Command::list, "{", oneEnvelope},
      {Command::list, "\xEF\xBB\xBF" + envelope(R"({"list":[]})"), oneEnvelope},
      {Command::list, envelope(R"({"list":[]})") + " {}", oneEnvelope},
      {Command::list, envelope(R"({"list":[]})") + " x", oneEnvelope},
      {Command::list, envelope(R"({"list":[]})") + " {", oneEnvelope},
      {Command::list, envelope(R"({"list":[]})") + "\n  \r\n\t", "ok"},
      {Command::list, "{}", "invalid API response: code must be a non-empty string"},
      {Command::list, R"({"code":""})", "invalid API response: code must be a non-empty string"},
      {Command::list, R"({"code":7})", "invalid API response: code must be a non-empty string"},
      {Command::list, R"({"code":" "})", "API rejected the request: response code is not OK"},
      {Command::list, R"({"code":"ok","data":{}})",
       "API rejected the request: response code is not OK"},
      {Command::list, R"({"code":"OK","data":null})",
       "invalid API response: data must be a non-null object"},
      {Command::list, R"({"code":"OK","data":[]})",
       "invalid API response: data must be a non-null object"},
      {Command::list, R"({"code":"OK","extra":1,"data":{"list":[]}})", "ok"},
      {Command::list, envelope("{}"), "invalid API response: data.list must be a non-null array"},
      {Command::list, envelope(R"({"list":null})"),
       "invalid API response: data.list must be a non-null array"},
      {Command::list, envelope(R"({"list":[{},1]})"),
       "invalid API response: data.list entries must be objects"},
      {Command::list, envelope(R"({"list":[null]})"),
       "invalid API response: data.list entries must be objects"},
      {Command::status, envelope(R"({"recordingId":"r1","state":"x"})"), "ok"},
      {Command::status, envelope(R"({"recordingId":"R1","state":"x"})"),
       "invalid API response: data.recordingId does not match the requested recordingId"},
      {Command::status, envelope(R"({"recordingId":1,"state":"x"})"),
       "invalid API response: data.recordingId must be a non-empty string"},
      {Command::status, envelope(R"({"recordingId":"\u00a0 ","state":"x"})"),
       "invalid API response: data.recordingId must be a non-empty string"},
      {Command::status, envelope(R"({"recordingId":"r1","state":"  "})"),
       "invalid API response: status requires a non-empty data.state string"},
      {Command::status, envelope(R"({"recordingId":"r1"})"),
       "invalid API response: status requires a non-empty data.state string"},
      {Command::status, envelope(R"({"recordingId":"r1","state":"x","recordingId":"r2"})"),
       "invalid API response: data.recordingId does not match the requested recordingId"},
      {Command::detail, envelope(R"({"recordingId":"r1",)" + progress + R"(,"result":null})"),
       "ok"},
      {Command::detail, envelope(R"({"recordingId":"r1",)" + progress + R"(,"result":{}})"), "ok"},
      {Command::detail, envelope(R"({"recordingId":"r1",)" + progress + "}"),
       "invalid API response: detail requires data.result to be an object or null"},
      {Command::detail, envelope(R"({"recordingId":"r1",)" + progress + R"(,"result":[]})"),
       "invalid API response: detail requires data.result to be an object or null"},
      {Command::detail, envelope(R"({"recordingId":"r1"})"),
       "invalid API response: detail requires a data.progress object"},
      {Command::detail, envelope(R"({"recordingId":"r1","progress":null,"result":null})"),
       "invalid API response: detail requires a data.progress object"},
  };
  for (const Case& c : cases) {
    // Many rows expect the same message, so the trace carries the command and the body to tell
    // them apart.
    SCOPED_TRACE(std::string(commandName(c.command)) + " " + c.body);
    FakeTransport transport;
    transport.respond(200, c.body);
    // The id that the status and detail bodies are written against; list asks for no single
    // recording.
    std::string id = c.command == Command::list ? "" : "r1";
    EXPECT_EQ(outcome(transport, invocationFor(c.command, id)), c.message);
  }
}

// Numbers must keep the text they arrived with. Read as a double, 1.50 would lose its last zero,
// and the 24-digit value fits neither a double exactly nor a 64-bit integer.
TEST(FetchRecordings, ReturnsTheDataObjectWithLiteralNumbers) {
  FakeTransport transport;
  transport.respond(200,
                    envelope(R"({"list":[],"page":1.50,"pageSize":123456789012345678901234})"));
  Result<JsonDocument> data =
      fetchRecordings(&transport, invocationFor(Command::list), noEnvironment);
  ASSERT_TRUE(data.ok());
  // The root is already the `data` object, not the envelope around it, so page is looked up
  // directly on it.
  JsonObject object = data->root().asObject();
  EXPECT_EQ(object.get("page").numberText(), "1.50");
  EXPECT_EQ(object.get("pageSize").numberText(), "123456789012345678901234");
}

// The Location has no host, so it is resolved against the URL of the first request. That keeps the
// origin the same, which is why the key may go along.
TEST(FetchRecordings, FollowsAllowedRedirectsWithTheKey) {
  FakeTransport transport;
  transport.respond(302, "", {{"Location", "/moved?x=1"}});
  transport.respond(200, envelope(R"({"list":[]})"));
  ASSERT_EQ(outcome(transport, invocationFor(Command::list)), "ok");
  ASSERT_EQ(transport.requests().size(), 2u);
  EXPECT_EQ(transport.requests()[1].url.toString(), "https://192.0.2.10/moved?x=1");
  EXPECT_EQ(transport.requests()[1].headers.get("Authorization"), "Bearer k3y");
}

// A redirect that checkRedirect refuses must surface as its own message and not as the general
// transport failure.
TEST(FetchRecordings, RedirectRefusalsAreTheDistinguishedErrors) {
  struct Case {
    std::string location;
    std::string message;
  } cases[] = {
      {"http://192.0.2.10/p", "redirect blocked: HTTPS downgrade"},
      {"https://198.51.100.7/p", "redirect blocked: destination is outside the original origin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    FakeTransport transport;
    transport.respond(301, "", {{"Location", c.location}});
    EXPECT_EQ(outcome(transport, invocationFor(Command::list)), c.message);
    // The single request is the original one: the refused destination was not contacted.
    EXPECT_EQ(transport.requests().size(), 1u);
  }

  // Ten redirects are one too many. Requests 1 to 10 each get a 307, nine of which are followed;
  // the tenth is refused, so no eleventh request goes out.
  FakeTransport loop;
  for (int i = 0; i < 10; ++i) loop.respond(307, "", {{"Location", "/again"}});
  EXPECT_EQ(outcome(loop, invocationFor(Command::list)), "redirect blocked: too many redirects");
  EXPECT_EQ(loop.requests().size(), 10u);
}

// Letters that gzip cannot shrink much, so that the page keeps its size on
// the wire.
std::string incompressiblePage(std::size_t size) {
  // The fixed seed gives the same page on each call, so a failure can be repeated. With 26 equally
  // likely letters, each byte holds about 4.7 bits, so compression leaves well over half of the
  // size.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> letter('a', 'z');
  std::string page(size, ' ');
  for (char& c : page) c = static_cast<char>(letter(random));
  return page;
}

// A status answered after `redirects` same-origin 302s, each request noted in
// `log` and each redirect carrying a page of `pageSize` bytes.
void serveRedirectChain(testing::LocalServer& server, int redirects, testing::ConnectionLog& log,
                        std::size_t pageSize = 0) {
  // Unless told otherwise the server closes a connection after five requests.
  server.server().set_keep_alive_max_count(redirects + 1);
  // The handler runs after this function has returned, so it keeps its own copies of `redirects`
  // and `pageSize`. The log is shared by reference so that the test can read the counts.
  server.server().Get(".*", [&log, redirects, pageSize](const httplib::Request& request,
                                                        httplib::Response& response) {
    // Noted before the count is read, so the first request already sees 1. With three redirects,
    // requests 1 to 3 are sent on to /hop/1, /hop/2 and /hop/3, and request 4 gets the envelope.
    log.note(request);
    if (log.requests() <= redirects) {
      response.set_redirect("/hop/" + std::to_string(log.requests()), 302);
      if (pageSize > 0) response.set_content(incompressiblePage(pageSize), "text/html");
    } else {
      // The id must be the one statusOver() asks for.
      response.set_content(envelope(R"({"recordingId":"rec-1","state":"done"})"),
                           "application/json");
    }
  });
  server.start();
}

// The outcome of the status command for rec-1 against `baseUrl` with the
// default transport.
std::string statusOver(const std::string& baseUrl, const testing::Environment& environment) {
  Invocation invocation = invocationFor(Command::status, "rec-1");
  invocation.baseUrl = baseUrl;
  // The null transport makes fetchRecordings build the default one, which takes its settings from
  // this environment and not from the machine's.
  Result<JsonDocument> data =
      fetchRecordings(nullptr, invocation, testing::fakeEnvironment(environment));
  return data ? "ok" : data.error().message();
}

TEST(FetchRecordingsOnTheNetwork, ASameOriginRedirectChainTravelsOnOneConnection) {
  // The longest chain that is still allowed: nine redirects make ten requests, and a tenth
  // redirect would be refused.
  constexpr int redirects = 9;
  testing::TestCa ca;
  // Lets the client accept the certificates of the local https servers, which the test CA vouches
  // for.
  const testing::Environment trustingTheCa = {{"SSL_CERT_FILE", ca.caFile()}};
  {
    SCOPED_TRACE("plain http, directly");
    testing::LocalServer server;
    testing::ConnectionLog log;
    serveRedirectChain(server, redirects, log);
    EXPECT_EQ(statusOver(server.baseUrl(), {}), "ok");
    EXPECT_EQ(log.requests(), redirects + 1);
    EXPECT_EQ(log.connections(), 1u);
  }
  // A connection can carry the next request only once the redirect's page has been read off it.
  // Both a small page and one of 100,000 bytes must be taken in, not dropped along with the
  // connection.
  for (std::size_t pageSize : {std::size_t{100}, std::size_t{100'000}}) {
    SCOPED_TRACE("plain http, directly, each redirect with a page of " + std::to_string(pageSize));
    testing::LocalServer server;
    testing::ConnectionLog log;
    serveRedirectChain(server, redirects, log, pageSize);
    EXPECT_EQ(statusOver(server.baseUrl(), {}), "ok");
    EXPECT_EQ(log.requests(), redirects + 1);
    EXPECT_EQ(log.connections(), 1u);
  }
  {
    SCOPED_TRACE("https, directly");
    testing::LocalServer server(ca.certFile(), ca.keyFile());
    testing::ConnectionLog log;
    serveRedirectChain(server, redirects, log);
    EXPECT_EQ(statusOver(server.baseUrl(), trustingTheCa), "ok");
    EXPECT_EQ(log.requests(), redirects + 1);
    EXPECT_EQ(log.connections(), 1u);
  }
  {
    SCOPED_TRACE("through an http proxy's tunnel");
    testing::LocalServer server(ca.certFile(), ca.keyFile());
    testing::ConnectionLog log;
    serveRedirectChain(server, redirects, log);
    // The proxy leads this host and port to the local server, so the client can use a name under
    // the reserved .test domain that need not resolve.
    testing::ConnectProxy proxy({{"api.pardenvale.test:443", server.port()}});
    testing::Environment environment = trustingTheCa;
    environment["HTTPS_PROXY"] = proxy.url();
    EXPECT_EQ(statusOver("https://api.pardenvale.test", environment), "ok");
    EXPECT_EQ(log.requests(), redirects + 1);
    EXPECT_EQ(log.connections(), 1u);
    // One CONNECT for ten requests: the whole chain shared a single tunnel.
    EXPECT_EQ(proxy.targets().size(), 1u);
  }
  {
    SCOPED_TRACE("through an https proxy's tunnel");
    testing::LocalServer server(ca.certFile(), ca.keyFile());
    testing::ConnectionLog log;
    serveRedirectChain(server, redirects, log);
    testing::ConnectProxy proxy({{"api.pardenvale.test:443", server.port()}});
    // Puts TLS before the plain proxy, so the client makes two handshakes, one with the front and
    // one with the server through the tunnel.
    testing::TlsFront front(ca.certFile(), ca.keyFile(), proxy.port());
    testing::Environment environment = trustingTheCa;
    environment["HTTPS_PROXY"] = front.url();
    EXPECT_EQ(statusOver("https://api.pardenvale.test", environment), "ok");
    EXPECT_EQ(log.requests(), redirects + 1);
    EXPECT_EQ(log.connections(), 1u);
    EXPECT_EQ(proxy.targets().size(), 1u);
    EXPECT_EQ(front.handshakes(), 1);
  }
}

// The opposite of the 100,000-byte case: reading 3 MiB only to throw it away would cost more than
// a new connection. Each of the three redirects gives up its connection, so four requests need
// four, and the call still succeeds.
TEST(FetchRecordingsOnTheNetwork, ARedirectPageTooLargeToTakeInIsLeftWithItsConnection) {
  constexpr int redirects = 3;
  testing::LocalServer server;
  testing::ConnectionLog log;
  serveRedirectChain(server, redirects, log, std::size_t{3} * 1024 * 1024);
  EXPECT_EQ(statusOver(server.baseUrl(), {}), "ok");
  EXPECT_EQ(log.requests(), redirects + 1);
  EXPECT_EQ(log.connections(), std::size_t{redirects} + 1);
}

// Slow by nature: one handshake of eight seconds. Were each request to open
// its own tunnel, four of them would outlast the exchange's 30 seconds.
TEST(FetchRecordingsOnTheNetwork, ASlowProxyHandshakeIsMadeOnceForTheWholeChain) {
  testing::TestCa ca;
  testing::LocalServer server(ca.certFile(), ca.keyFile());
  testing::ConnectionLog log;
  serveRedirectChain(server, 3, log);
  testing::ConnectProxy proxy({{"api.pardenvale.test:443", server.port()}});
  // The delay makes each handshake with the proxy cost 8 seconds, so four of them would take 32.
  testing::TlsFront front(ca.certFile(), ca.keyFile(), proxy.port(), std::chrono::seconds(8));
  testing::Environment environment = {{"SSL_CERT_FILE", ca.caFile()}, {"HTTPS_PROXY", front.url()}};
  EXPECT_EQ(statusOver("https://api.pardenvale.test", environment), "ok");
  EXPECT_EQ(log.requests(), 4);
  // Together with the four requests above, this shows that the redirects reused the first tunnel.
  EXPECT_EQ(front.handshakes(), 1);
}

}  // namespace
}  // namespace pv
