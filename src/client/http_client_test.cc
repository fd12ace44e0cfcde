/*
 * Runs HttpClient over the default transport against HTTP servers on the loopback interface, so
 * that redirects, credentials and time limits are checked on real connections. A test sets its
 * routes, starts the server, sends one request through a client and then compares three views of
 * the exchange: the result the caller gets, the calls the hook received and the requests a server
 * logged. Server handlers and the test body run on different threads, which is why the log they
 * share is locked. Most hooks are or end in checkRedirect, so these tests also pin how the client
 * and that function work together.
 */
#include "client/http_client.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "client/curl_transport.h"
#include "client/redirect.h"
#include "testing/fake_environment.h"
#include "testing/hold.h"
#include "testing/local_server.h"
#include "testing/test_ca.h"

namespace pv {
namespace {

using std::chrono::milliseconds;
using testing::fakeEnvironment;
using testing::LocalServer;

// For tests that are not about expiry: long enough for a slow machine, yet a stuck exchange still
// ends with an error instead of hanging the run.
constexpr milliseconds generousLimit{20'000};

// A URL that does not parse is reported without ending the test, since a fatal assertion cannot be
// used in a function that returns a value. The empty Url then stands in, so that a failed result
// is never dereferenced.
HttpRequest firstRequest(const std::string& url) {
  Result<Url> parsed = parseUrl(url);
  EXPECT_TRUE(parsed.ok()) << url;
  HttpRequest request{"GET", parsed.ok() ? *parsed : Url{}, {}};
  request.headers.set("Accept", "application/json");
  request.headers.set("Authorization", "Bearer k3y");
  return request;
}

// Ends at the first empty read or at an error and returns what came before, so the two look alike
// here. A caller notices a broken body only by comparing the whole text.
std::string readAll(ByteSource& body) {
  std::string text;
  char piece[1000];
  for (Result<std::size_t> count = body.read(piece, sizeof piece); count.ok() && *count > 0;
       count = body.read(piece, sizeof piece)) {
    text.append(piece, *count);
  }
  return text;
}

// What a server saw of one request.
struct Seen {
  std::string path;
  // Empty when the request had no such header.
  std::string authorization;
  std::string accept;
};

// Every request a server got, in order.
class RequestLog {
 public:
  // The handler keeps a pointer to this log, so no request may arrive once the log is gone. A
  // server holds one such handler: a second log on the same server would replace the first.
  explicit RequestLog(LocalServer& server) {
    server.server().set_pre_routing_handler(
        [this](const httplib::Request& request, httplib::Response&) {
          std::lock_guard lock(mutex_);
          seen_.push_back({request.path, request.get_header_value("Authorization"),
                           request.get_header_value("Accept")});
          // Lets the request go on to its route; the log only watches. Because it runs before
          // routing, requests that match no route are logged too.
          return httplib::Server::HandlerResponse::Unhandled;
        });
  }
  // Hands out a copy, so that the caller can walk it without the lock while the server goes on
  // logging.
  std::vector<Seen> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    seen_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Seen> seen_;
};

// Sends the location exactly as given, be it relative, absolute or malformed. The body gives the
// client something to drop unread before it follows.
void redirect(httplib::Response& response, int status, const std::string& location) {
  response.status = status;
  response.set_header("Location", location);
  response.set_content("redirect body", "text/plain");
}

class HttpClientOverLoopback : public ::testing::Test {
 protected:
  // Built from an environment without variables, so that nothing set on the machine running the
  // tests changes how requests are sent. Each test gets a fixture, and so a transport, of its own.
  std::unique_ptr<Transport> transport_ = makeDefaultTransport(fakeEnvironment({}));
};

TEST_F(HttpClientOverLoopback, FollowsSameOriginRedirectsWithTheFirstRequestsHeaders) {
  LocalServer server;
  RequestLog requests(server);
  // The status to answer with is taken from the path, so one route serves all five codes. The
  // relative location replaces the last segment: from /301/start it leads to /301/next?step=2.
  server.server().Get(R"(/(\d+)/start)",
                      [&](const httplib::Request& request, httplib::Response& response) {
                        redirect(response, std::stoi(request.matches[1]), "next?step=2");
                      });
  server.server().Get(
      R"(/(\d+)/next)", [&](const httplib::Request& request, httplib::Response& response) {
        redirect(response, std::stoi(request.matches[1]), server.baseUrl() + "/final");
      });
  server.server().Get("/final", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("the final body", "text/plain");
  });
  server.start();
  for (int status : {301, 302, 303, 307, 308}) {
    SCOPED_TRACE(status);
    requests.clear();
    std::vector<std::vector<std::string>> hookSaw;
    HttpClient client(*transport_, generousLimit,
                      [&](HttpRequest& next, const std::vector<HttpRequest>& via) {
                        std::vector<std::string> urls;
                        urls.reserve(via.size() + 1);
                        for (const HttpRequest& sent : via) urls.push_back(sent.url.toString());
                        // The credential is the hook's to give, so it comes without.
                        urls.push_back(next.method + " " + next.url.toString() + " " +
                                       next.headers.get("Accept") +
                                       (next.headers.has("Authorization") ? " with key" : ""));
                        // Recorded before checkRedirect runs, because that call may put the
                        // credential back on the follow-up and the record would then show " with
                        // key".
                        hookSaw.push_back(urls);
                        return checkRedirect(next, via);
                      });
    HttpRequest request = firstRequest(server.baseUrl() + "/" + std::to_string(status) + "/start");
    Result<HttpResponse> response = client.send(request);
    ASSERT_TRUE(response.ok()) << response.error().message();
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(readAll(*response->body), "the final body");

    const std::string base = server.baseUrl() + "/" + std::to_string(status);
    // The list of sent requests grows by one with each redirect: the first call sees only the
    // start, the second the start and the next step. The last text in each row is the follow-up
    // being asked about.
    const std::vector<std::vector<std::string>> expectedHookCalls = {
        {base + "/start", "GET " + base + "/next?step=2 application/json"},
        {base + "/start", base + "/next?step=2",
         "GET " + server.baseUrl() + "/final application/json"},
    };
    EXPECT_EQ(hookSaw, expectedHookCalls);
    ASSERT_EQ(requests.seen().size(), 3u);
    for (const Seen& one : requests.seen()) {
      SCOPED_TRACE(one.path);
      // The client strips this header from both follow-ups, so finding it on all three requests
      // shows that checkRedirect gave it back for the same origin.
      EXPECT_EQ(one.authorization, "Bearer k3y");
      EXPECT_EQ(one.accept, "application/json");
    }
  }
}

// Covers both reasons for a response to be final: a status outside the followed five even though
// it has a Location, and a followed status without one.
TEST_F(HttpClientOverLoopback, ReturnsResponsesThatAreNotFollowedAsFinal) {
  LocalServer server;
  RequestLog requests(server);
  server.server().Get(R"(/with/(\d+))",
                      [](const httplib::Request& request, httplib::Response& response) {
                        // No route answers /elsewhere, but following it by mistake would still
                        // show up as a second logged request and a changed status.
                        redirect(response, std::stoi(request.matches[1]), "/elsewhere");
                      });
  server.server().Get(R"(/without/(\d+))",
                      [](const httplib::Request& request, httplib::Response& response) {
                        response.status = std::stoi(request.matches[1]);
                      });
  server.start();
  const std::string paths[] = {"/with/300",    "/with/304",    "/with/305",   "/with/201",
                               "/without/301", "/without/302", "/without/308"};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    requests.clear();
    int hookCalls = 0;
    HttpClient client(*transport_, generousLimit,
                      [&](HttpRequest&, const std::vector<HttpRequest>&) {
                        ++hookCalls;
                        // Allows everything, so that the hook cannot be what stops a redirect;
                        // only the client's own choice is tested.
                        return Status();
                      });
    Result<HttpResponse> response = client.send(firstRequest(server.baseUrl() + path));
    ASSERT_TRUE(response.ok()) << response.error().message();
    EXPECT_EQ(response->status, std::stoi(path.substr(path.rfind('/') + 1)));
    EXPECT_EQ(hookCalls, 0);
    EXPECT_EQ(requests.seen().size(), 1u);
  }
}

TEST_F(HttpClientOverLoopback, RefusedRedirectsNeverReachTheirTarget) {
  testing::TestCa ca;
  LocalServer secure(ca.certFile(), ca.keyFile());
  LocalServer origin;
  LocalServer other;
  RequestLog otherRequests(other);
  // Answers any path with success, so a redirect that slipped through would give the caller a good
  // response and fail the case at once.
  other.server().Get(R"(/.*)", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("stolen", "text/plain");
  });
  other.start();
  origin.server().Get("/away", [&](const httplib::Request&, httplib::Response& response) {
    redirect(response, 302, other.baseUrl() + "/steal");
  });
  // Each answer points to a new URL, n=1 to n=2 and so on, so the chain has no end of its own and
  // only the hook can stop it.
  origin.server().Get("/loop", [](const httplib::Request& request, httplib::Response& response) {
    redirect(response, 307,
             "/loop?n=" + std::to_string(std::stoi(request.get_param_value("n")) + 1));
  });
  // Same host and port as the origin, differing only by the user name in the URL, which is enough
  // to be refused.
  origin.server().Get("/userinfo", [&](const httplib::Request&, httplib::Response& response) {
    redirect(response, 302, "http://user@127.0.0.1:" + std::to_string(origin.port()) + "/loop?n=1");
  });
  RequestLog originRequests(origin);
  origin.start();
  secure.server().Get("/down", [&](const httplib::Request&, httplib::Response& response) {
    redirect(response, 301, other.baseUrl() + "/steal");
  });
  secure.start();
  // The secure server's certificate comes from the test's own authority, which the fixture's
  // transport has not been told about.
  auto tlsTransport = makeDefaultTransport(fakeEnvironment({{"SSL_CERT_FILE", ca.caFile()}}));

  struct Case {
    std::string url;
    const Error* refusal;
    // Counts the plain origin only, hence 0 for the case that starts at the secure server. The
    // loop makes 10: n=1 to n=10 are sent, and the hook, shown ten sent requests, refuses n=11.
    std::size_t requestsToOrigin;
  } cases[] = {
      {origin.baseUrl() + "/away", &errRedirectOrigin, 1},
      {origin.baseUrl() + "/userinfo", &errRedirectOrigin, 1},
      {secure.baseUrl() + "/down", &errRedirectDowngrade, 0},
      {origin.baseUrl() + "/loop?n=1", &errTooManyRedirects, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    originRequests.clear();
    HttpClient client(*tlsTransport, generousLimit, checkRedirect);
    Result<HttpResponse> response = client.send(firstRequest(c.url));
    ASSERT_FALSE(response.ok());
    EXPECT_TRUE(response.error().is(*c.refusal)) << response.error().message();
    EXPECT_EQ(originRequests.seen().size(), c.requestsToOrigin);
  }
  EXPECT_TRUE(otherRequests.seen().empty());
}

// One location has a broken percent escape, the other a port that is not a number. Both fail while
// the follow-up is being built, so the hook is not asked and nothing more is sent.
TEST_F(HttpClientOverLoopback, FailsOnALocationThatDoesNotParse) {
  LocalServer server;
  RequestLog requests(server);
  server.server().Get("/escape", [](const httplib::Request&, httplib::Response& response) {
    redirect(response, 302, "/bad%zzescape");
  });
  server.server().Get("/port", [](const httplib::Request&, httplib::Response& response) {
    redirect(response, 302, "http://127.0.0.1:80x/");
  });
  server.start();
  for (const std::string path : {"/escape", "/port"}) {
    SCOPED_TRACE(path);
    requests.clear();
    int hookCalls = 0;
    HttpClient client(*transport_, generousLimit,
                      [&](HttpRequest& next, const std::vector<HttpRequest>& via) {
                        ++hookCalls;
                        return checkRedirect(next, via);
                      });
    Result<HttpResponse> response = client.send(firstRequest(server.baseUrl() + path));
    ASSERT_FALSE(response.ok());
    EXPECT_TRUE(response.error().is(errBadLocation));
    // A caller must be able to tell a malformed location from a redirect that was refused.
    for (const Error* refusal : {&errRedirectOrigin, &errRedirectDowngrade, &errTooManyRedirects}) {
      EXPECT_FALSE(response.error().is(*refusal));
    }
    EXPECT_EQ(hookCalls, 0);
    EXPECT_EQ(requests.seen().size(), 1u);
  }
}

TEST_F(HttpClientOverLoopback, EndsTheExchangeWithTheHooksOwnError) {
  // Static, so that the hook's lambda can name it without a capture.
  static const Error errRefused{"not this one"};
  LocalServer server;
  RequestLog requests(server);
  server.server().Get("/start", [](const httplib::Request&, httplib::Response& response) {
    redirect(response, 303, "/next");
  });
  server.start();
  HttpClient client(*transport_, generousLimit, [](HttpRequest&, const std::vector<HttpRequest>&) {
    return Status(errRefused);
  });
  Result<HttpResponse> response = client.send(firstRequest(server.baseUrl() + "/start"));
  ASSERT_FALSE(response.ok());
  EXPECT_TRUE(response.error().is(errRefused));
  EXPECT_EQ(requests.seen().size(), 1u);
}

// Passes every exchange on to the real transport and notes when its time limit ends.
class LimitEndRecorder final : public Transport {
 public:
  explicit LimitEndRecorder(Transport& inner) : inner_(inner) {}
  Result<HttpResponse> roundTrip(const HttpRequest& request, TimeLimitEnd limitEnd) override {
    // Noted before the call, so an exchange that fails is counted as well.
    limitEnds.push_back(limitEnd);
    return inner_.roundTrip(request, limitEnd);
  }
  std::vector<TimeLimitEnd> limitEnds;

 private:
  Transport& inner_;
};

TEST_F(HttpClientOverLoopback, OneTimeLimitCoversEveryRedirectAndTheBody) {
  LocalServer server;
  testing::Hold hold;
  // Counts down to the named path: /hop/3/final leads to /hop/2/final, /hop/1/final and then
  // /final.
  server.server().Get(
      R"(/hop/(\d)/(.+))", [](const httplib::Request& request, httplib::Response& response) {
        int left = std::stoi(request.matches[1]);
        std::string last = "/" + request.matches[2].str();
        redirect(response, 302, left == 1 ? last : "/hop/" + std::to_string(left - 1) + last);
      });
  server.server().Get("/final", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("done", "text/plain");
  });
  server.server().Get("/stalled-headers", [wait = hold.waiter()](const httplib::Request&,
                                                                 httplib::Response&) { wait(); });
  server.server().Get("/stalled-body",
                      [wait = hold.waiter()](const httplib::Request&, httplib::Response& response) {
                        response.set_chunked_content_provider(
                            "text/plain", [wait](std::size_t offset, httplib::DataSink& sink) {
                              // The first call sends four bytes, so the next comes with offset 4
                              // and waits: the client gets headers and a partial body, then
                              // silence.
                              if (offset == 0) {
                                sink.write("part", 4);
                              } else {
                                wait();
                                sink.done();
                              }
                              return true;
                            });
                      });
  server.start();

  LimitEndRecorder recorder(*transport_);
  HttpClient client(recorder, generousLimit, checkRedirect);
  // The client reads the clock somewhere inside send, so its limit must end between this moment
  // and the one computed right after the call.
  TimeLimitEnd earliest = Clock::now() + generousLimit;
  Result<HttpResponse> response = client.send(firstRequest(server.baseUrl() + "/hop/3/final"));
  TimeLimitEnd latest = Clock::now() + generousLimit;
  ASSERT_TRUE(response.ok()) << response.error().message();
  EXPECT_EQ(readAll(*response->body), "done");
  // Three hops and the final page. Equal ends for all four show that a redirect does not restart
  // the limit.
  ASSERT_EQ(recorder.limitEnds.size(), 4u);
  for (TimeLimitEnd limitEnd : recorder.limitEnds) EXPECT_EQ(limitEnd, recorder.limitEnds.front());
  EXPECT_LE(earliest, recorder.limitEnds.front());
  EXPECT_LE(recorder.limitEnds.front(), latest);

  HttpClient noHeadersInTime(*transport_, milliseconds(200), checkRedirect);
  Result<HttpResponse> stalled =
      noHeadersInTime.send(firstRequest(server.baseUrl() + "/hop/2/stalled-headers"));
  ASSERT_FALSE(stalled.ok());
  EXPECT_TRUE(stalled.error().is(errTimeout)) << stalled.error().message();

  // Longer than the limit above, because two redirects and the headers must succeed before time
  // runs out in the body.
  HttpClient noBodyInTime(*transport_, milliseconds(1000), checkRedirect);
  Result<HttpResponse> slowBody =
      noBodyInTime.send(firstRequest(server.baseUrl() + "/hop/2/stalled-body"));
  ASSERT_TRUE(slowBody.ok()) << slowBody.error().message();
  char piece[100];
  Result<std::size_t> count = slowBody->body->read(piece, sizeof piece);
  while (count.ok() && *count > 0) count = slowBody->body->read(piece, sizeof piece);
  // A body that merely ended would give a successful read of zero bytes, so this tells expiry from
  // a normal end, after send itself has already succeeded.
  ASSERT_FALSE(count.ok());
  EXPECT_TRUE(count.error().is(errTimeout)) << count.error().message();
}

}  // namespace
}  // namespace pv
