/*
 * Exercises the default transport end to end against servers, proxies and dead-end ports that the
 * tests start on the local machine, with a fake environment in place of the real one. A test
 * typically sets up its server, makes a transport from chosen variables and limits, sends one or
 * more requests through `roundTrip`, and drains the body with `readAll`. Failures can surface at
 * two points, from `roundTrip` before a response exists or from a later read of its body, and the
 * tests separate errTimeout from plain failures at both. Counters, logs and proxy target lists on
 * the server side show what reached the network, which the client's result alone cannot tell. The
 * TLS, proxy and connection fixtures share one certificate authority per suite.
 */
#include "client/curl_transport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <optional>
#include <thread>

#include "client/proxy.h"
#include "testing/connect_proxy.h"
#include "testing/connection_log.h"
#include "testing/curl_allocations.h"
#include "testing/dead_ends.h"
#include "testing/fake_environment.h"
#include "testing/gzip.h"
#include "testing/h2_server.h"
#include "testing/hold.h"
#include "testing/local_server.h"
#include "testing/raw_server.h"
#include "testing/test_ca.h"
#include "testing/tls_front.h"

namespace pv {
namespace {

using std::chrono::milliseconds;
using testing::Environment;
using testing::fakeEnvironment;
using testing::Hold;
using testing::LocalServer;
using testing::TestCa;

// Before any test initialises libcurl.
const bool curlAllocationsRouted = testing::routeCurlAllocations();

// A URL that does not parse marks the test as failed but still yields a request, with an empty
// Url, so the caller needs no error path of its own.
HttpRequest getRequest(const std::string& url, HttpHeaders headers = {}) {
  Result<Url> parsed = parseUrl(url);
  EXPECT_TRUE(parsed.ok()) << url;
  return HttpRequest{"GET", parsed.ok() ? *parsed : Url{}, std::move(headers)};
}

// The limit is an absolute point in time, counted from this call. Connecting, waiting for headers
// and reading the body therefore all draw on the same allowance.
TimeLimitEnd after(milliseconds limit) {
  return Clock::now() + limit;
}

// Far enough away never to pass during a test that is meant to succeed.
TimeLimitEnd distant() {
  // Twenty seconds is also longer than the waits that the failure tests allow, such as 5 or 10
  // seconds, so a failure seen within those bounds did not come from this limit.
  return after(milliseconds(20'000));
}

// Everything a body gave, and the error that ended it early, if any.
struct BodyRead {
  std::string text;
  std::optional<Error> error;
};

// Reads until a count of zero, which marks the end of the body. An error stops the loop too, but
// the text that arrived before it is kept, so tests can check both.
BodyRead readAll(ByteSource& body) {
  BodyRead read;
  // Small on purpose of the loop: a body of 3 MiB, 3,145,728 bytes, takes at least 3,146 reads, so
  // data must survive being handed over in many parts.
  char piece[1000];
  while (true) {
    Result<std::size_t> count = body.read(piece, sizeof piece);
    if (!count.ok()) {
      read.error = count.error();
      return read;
    }
    if (*count == 0) return read;
    read.text.append(piece, *count);
  }
}

// A body large enough that the transport must pause and resume the transfer.
std::string largeBody() {
  // Each line carries its own number, so a piece that is lost, repeated or out of order makes the
  // text differ. A body of one repeated character would hide a swap.
  std::string body;
  // The size is checked before each line is added, so the body ends on a whole line and passes 3
  // MiB by less than one line.
  for (int line = 0; body.size() < std::size_t{3} * 1024 * 1024; ++line) {
    body += "line " + std::to_string(line) + " of a body that arrives in many pieces\n";
  }
  return body;
}

TEST(CurlTransport, ReturnsStatusHeadersAndBodyWithoutFollowingRedirects) {
  LocalServer server;
  // The status to answer with is taken from the path, so one handler serves the whole list of
  // statuses below.
  server.server().Get(R"(/status/(\d+))",
                      [](const httplib::Request& request, httplib::Response& response) {
                        response.status = std::stoi(request.matches[1]);
                        response.set_header("X-Answer", "forty two");
                        response.set_header("Location", "/elsewhere");
                        // HTTP gives 204 and 304 responses no body, so the client must see an
                        // immediate end rather than wait for bytes.
                        if (response.status != 204 && response.status != 304) {
                          response.set_content("body of " + request.matches[1].str(), "text/plain");
                        }
                      });
  server.start();
  auto transport = makeDefaultTransport(fakeEnvironment({}));
  // One transport serves all eleven statuses in turn, so a bodiless answer such as 204 must also
  // leave it fit for the next exchange.
  for (int status : {200, 201, 204, 301, 302, 304, 307, 404, 418, 500, 599}) {
    SCOPED_TRACE(status);
    Result<HttpResponse> response = transport->roundTrip(
        getRequest(server.baseUrl() + "/status/" + std::to_string(status)), distant());
    ASSERT_TRUE(response.ok()) << response.error().message();
    // Had a 301 been followed, the request for /elsewhere, which has no handler here, would have
    // changed the status to 404.
    EXPECT_EQ(response->status, status);
    // The server sends "X-Answer" and the lookup uses lower case, so this also checks that header
    // names match regardless of case.
    EXPECT_EQ(response->headers.get("x-answer"), "forty two");
    EXPECT_EQ(response->headers.get("Location"), "/elsewhere");
    BodyRead body = readAll(*response->body);
    ASSERT_FALSE(body.error) << body.error->message();
    EXPECT_EQ(body.text, status == 204 || status == 304 ? "" : "body of " + std::to_string(status));
    EXPECT_EQ(response->protocol, "HTTP/1.1");
  }
}

TEST(CurlTransport, SendsTheRequestHeadersAndItsOwn) {
  LocalServer server;
  httplib::Headers received;
  std::string target;
  // Each request overwrites `received` and `target`, so the checks after the loop look at the last
  // request, the one sent after a cookie had been offered.
  server.server().Get(R"(/.*)", [&](const httplib::Request& request, httplib::Response& response) {
    received = request.headers;
    target = request.target;
    response.set_header("Set-Cookie", "session=1");
  });
  server.start();
  auto transport = makeDefaultTransport(fakeEnvironment({}));
  HttpHeaders headers;
  headers.set("Accept", "application/json");
  // A tab is the control character that a header value may contain. It has to arrive unchanged,
  // while the characters in RefusesHeaderValuesWithControlCharactersBeforeSending are refused.
  headers.set("Authorization", "Bearer k3y\twith tab");
  // Two rounds are needed for the cookie check: the first response sets the cookie, and only a
  // second request could send it back.
  for (int round = 0; round < 2; ++round) {
    Result<HttpResponse> response =
        transport->roundTrip(getRequest(server.baseUrl() + "/a/../b%2F?x=1+2", headers), distant());
    ASSERT_TRUE(response.ok()) << response.error().message();
  }
  // The path must go out byte for byte. Resolving the dot segment would give "/b%2F", and decoding
  // the escape would turn %2F into a slash, each of which may name another resource.
  EXPECT_EQ(target, "/a/../b%2F?x=1+2");
  // Missing headers become "(none)", so a failed comparison shows that the header was absent
  // rather than empty.
  auto header = [&](const std::string& name) {
    auto found = received.find(name);
    return found == received.end() ? std::string("(none)") : found->second;
  };
  EXPECT_EQ(header("Accept"), "application/json");
  EXPECT_EQ(header("Authorization"), "Bearer k3y\twith tab");
  // The caller set no such header; the transport adds it, since it decodes gzip itself.
  EXPECT_EQ(header("Accept-Encoding"), "gzip");
  EXPECT_EQ(header("Host"), "127.0.0.1:" + std::to_string(server.port()));
  EXPECT_TRUE(header("User-Agent").starts_with("pardenvale/0.1.0 libcurl/"))
      << header("User-Agent");
  // A cookie set by one response never goes out with a later request.
  EXPECT_EQ(header("Cookie"), "(none)");
}

TEST(CurlTransport, StreamsALargeBodyAsItArrives) {
  const std::string body = largeBody();
  LocalServer server;
  server.server().Get("/large", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(body, "application/octet-stream");
  });
  // Serves the same text already compressed. The client must decode it as it streams, so both
  // paths are compared with the same uncompressed body.
  server.server().Get("/large.gz", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(testing::gzip(body), "application/octet-stream");
    response.set_header("Content-Encoding", "gzip");
  });
  server.start();
  auto transport = makeDefaultTransport(fakeEnvironment({}));
  for (std::string path : {"/large", "/large.gz"}) {
    SCOPED_TRACE(path);
    Result<HttpResponse> response =
        transport->roundTrip(getRequest(server.baseUrl() + path), distant());
    ASSERT_TRUE(response.ok()) << response.error().message();
    BodyRead read = readAll(*response->body);
    ASSERT_FALSE(read.error) << read.error->message();
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two strings of 3 MiB; the sizes
    // in the message tell whether the body was cut short.
    EXPECT_TRUE(read.text == body)
        << "read " << read.text.size() << " of " << body.size() << " bytes";
  }
}

TEST(CurlTransport, FailsTheReadOfACorruptGzipBody) {
  std::string badChecksum = testing::gzip(R"({"code":"OK"})");
  // A gzip stream ends with a four-byte CRC and a four-byte length, so the eighth byte from the
  // end is the first of the CRC. Flipping one bit leaves the compressed data decodable, and the
  // damage can be noticed only at the very end.
  badChecksum[badChecksum.size() - 8] ^= 0x01;
  std::string reservedBlockType = testing::gzip(R"({"code":"OK"})");
  // A gzip header without optional fields takes 10 bytes, so index 10 is the first byte of deflate
  // data. The low three bits of 0x07 are 111: a final block whose type, 11, is reserved, so
  // decoding fails at its start.
  reservedBlockType[10] = '\x07';
  const std::map<std::string, std::string> bodies = {
      {"/checksum", badChecksum},
      {"/block", reservedBlockType},
      {"/plain", R"({"code":"OK"})"},
  };
  LocalServer server;
  // The third body, /plain, is not compressed at all but is labelled gzip like the others. It must
  // fail too, not be passed through as it stands.
  server.server().Get(R"(/\w+)", [&](const httplib::Request& request, httplib::Response& response) {
    response.set_content(bodies.at(request.path), "application/octet-stream");
    response.set_header("Content-Encoding", "gzip");
  });
  server.start();
  auto transport = makeDefaultTransport(fakeEnvironment({}));
  for (const auto& [path, content] : bodies) {
    SCOPED_TRACE(path);
    Result<HttpResponse> response =
        transport->roundTrip(getRequest(server.baseUrl() + path), distant());
    // The status and headers are intact, so the exchange itself succeeds. The corruption has to
    // come out of a read, and a caller that ignored read errors would take a damaged body for a
    // whole one.
    ASSERT_TRUE(response.ok()) << response.error().message();
    EXPECT_EQ(response->status, 200);
    BodyRead read = readAll(*response->body);
    ASSERT_TRUE(read.error);
    EXPECT_FALSE(read.error->is(errTimeout));
  }
}

TEST(CurlTransport, TimesOutBeforeTheResponseHeaders) {
  testing::SilentPort silent;
  auto transport = makeDefaultTransport(fakeEnvironment({}));
  // The 200 ms limit of the exchange is what ends this wait, as the connect limit keeps its
  // default of 30 seconds.
  Result<HttpResponse> response =
      transport->roundTrip(getRequest("http://127.0.0.1:" + std::to_string(silent.port()) + "/"),
                           after(milliseconds(200)));
  ASSERT_FALSE(response.ok());
  EXPECT_TRUE(response.error().is(errTimeout)) << response.error().message();
}

// A server that sends the start of a body and then holds it open until the
// test ends.
class CurlTransportStalledBody : public ::testing::Test {
 protected:
  // `start` must not be empty, since the content provider tells its first call from later ones by
  // the offset. The transport is local and is destroyed on return, so the tests read a body that
  // has outlived the transport it came from.
  Result<HttpResponse> fetch(const std::string& start, TimeLimitEnd limitEnd) {
    server_.server().Get("/stalled", [wait = hold_.waiter(), start](const httplib::Request&,
                                                                    httplib::Response& response) {
      response.set_chunked_content_provider(
          "application/json", [wait, start](std::size_t offset, httplib::DataSink& sink) {
            // The first call comes at offset 0 and sends `start`. The next comes at an offset past
            // it and blocks, which leaves the chunked body without its end and the client waiting.
            if (offset == 0) return sink.write(start.data(), start.size());
            wait();
            sink.done();
            return true;
          });
    });
    server_.start();
    auto transport = makeDefaultTransport(fakeEnvironment({}));
    return transport->roundTrip(getRequest(server_.baseUrl() + "/stalled"), limitEnd);
  }

 private:
  LocalServer server_;
  // Declared after `server_` and so destroyed before it. With the order swapped, the server would
  // be torn down while a handler might still be waiting on a live hold.
  Hold hold_;
};

TEST_F(CurlTransportStalledBody, TimesOutWhileTheBodyIsArriving) {
  // The second has to cover the headers as well: they must arrive within it for the response to be
  // ok, and the rest of it then runs out during the reads.
  Result<HttpResponse> response = fetch("{\"code\":", after(milliseconds(1000)));
  ASSERT_TRUE(response.ok()) << response.error().message();
  EXPECT_EQ(response->status, 200);
  BodyRead read = readAll(*response->body);
  ASSERT_TRUE(read.error);
  EXPECT_TRUE(read.error->is(errTimeout)) << read.error->message();
  // Any prefix is accepted, the empty one included, because bytes received just before the limit
  // need not have been handed over. What must not appear is text the server did not send.
  EXPECT_TRUE(std::string("{\"code\":").starts_with(read.text));
}

TEST_F(CurlTransportStalledBody, InterruptEndsAReadThatWaitsOnAnotherThread) {
  Result<HttpResponse> response = fetch("{", distant());
  ASSERT_TRUE(response.ok()) << response.error().message();
  std::promise<BodyRead> done;
  std::future<BodyRead> read = done.get_future();
  // The thread uses `response` and `done` by reference, so it must be joined before either goes
  // out of scope.
  std::thread reader([&] { done.set_value(readAll(*response->body)); });
  // The reader waits for bytes that never come, until the interrupt, which must end the wait well
  // before the time limit ends.
  EXPECT_EQ(read.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  // Called from this thread while the other is inside `read`, which is the case that interrupt
  // exists for.
  response->body->interrupt();
  // Ten seconds is half of what `distant` allows, so a read that ended only with the time limit
  // would fail here. This is an EXPECT because an ASSERT would return past the join, and
  // destroying a thread that is still joinable ends the program.
  EXPECT_EQ(read.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  reader.join();
  BodyRead result = read.get();
  EXPECT_TRUE(std::string("{").starts_with(result.text));
  ASSERT_TRUE(result.error);
  // An interrupted read must not look like a timeout, or callers could not tell a cancelled
  // exchange from a slow one.
  EXPECT_FALSE(result.error->is(errTimeout)) << result.error->message();
}

TEST(CurlTransport, DroppingTheResponseEndsTheTransfer) {
  // The server sends chunks of an endless body until a send fails, which only the client's end
  // of the connection going away can make happen while the test waits.
  std::atomic<bool> clientLeft = false;
  testing::RawServer server([&](const testing::RawRequest&, testing::RawConnection& connection) {
    if (!connection.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")) return;
    // Chunk sizes are written in hexadecimal: "4000" announces 0x4000, or 16,384, bytes, which
    // matches the length of the string that follows.
    const std::string chunk = "4000\r\n" + std::string(0x4000, 'x') + "\r\n";
    while (connection.send(chunk)) {
    }
    clientLeft = true;
  });
  auto transport = makeDefaultTransport(fakeEnvironment({}));
  {
    // The response lives in an inner scope while the transport stays alive outside it, so it is
    // the destruction of the response, not of the transport, that has to close the connection.
    Result<HttpResponse> response =
        transport->roundTrip(getRequest(server.baseUrl() + "/endless"), distant());
    ASSERT_TRUE(response.ok()) << response.error().message();
    char piece[1000];
    // One successful read shows that the body is under way when the response is dropped.
    ASSERT_TRUE(response->body->read(piece, sizeof piece).ok());
  }
  // Polls for up to 1000 times 10 ms, about 10 seconds, because the server notices the closed
  // connection only when a later send fails.
  for (int wait = 0; wait < 1000 && !clientLeft; ++wait)
    std::this_thread::sleep_for(milliseconds(10));
  EXPECT_TRUE(clientLeft);
}

class CurlTransportTls : public ::testing::Test {
 protected:
  // Runs once per suite, and again for each suite built on a derived fixture, so every suite has
  // its own authority and tests within it share the files. Directories that tests create under it
  // need distinct names.
  static void SetUpTestSuite() { ca_ = new TestCa(); }
  static void TearDownTestSuite() {
    delete ca_;
    ca_ = nullptr;
  }
  static TestCa* ca_;
};

TestCa* CurlTransportTls::ca_ = nullptr;

TEST_F(CurlTransportTls, TrustsTheCertificateAuthoritiesNamedInTheEnvironment) {
  LocalServer server(ca_->certFile(), ca_->keyFile());
  server.server().Get("/ok", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("secure", "text/plain");
  });
  server.start();
  const std::string url = server.baseUrl() + "/ok";
  // The same server by name instead of address. Verification covers the host as well as the
  // signature, so the certificate has to be valid for both.
  const std::string localhostUrl = "https://localhost:" + std::to_string(server.port()) + "/ok";
  struct Case {
    std::string name;
    std::string url;
    Environment environment;
  } cases[] = {
      {"SSL_CERT_FILE", url, {{"SSL_CERT_FILE", ca_->caFile()}}},
      {"SSL_CERT_DIR", url, {{"SSL_CERT_DIR", ca_->caDirectory()}}},
      {"both", url, {{"SSL_CERT_FILE", ca_->caFile()}, {"SSL_CERT_DIR", ca_->caDirectory()}}},
      {"localhost", localhostUrl, {{"SSL_CERT_FILE", ca_->caFile()}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new transport for each case takes in that case's environment, and it has no connection
    // left from an earlier case that would spare it the handshake.
    auto transport = makeDefaultTransport(fakeEnvironment(c.environment));
    Result<HttpResponse> response = transport->roundTrip(getRequest(c.url), distant());
    ASSERT_TRUE(response.ok()) << response.error().message();
    EXPECT_EQ(response->status, 200);
    BodyRead body = readAll(*response->body);
    ASSERT_FALSE(body.error) << body.error->message();
    EXPECT_EQ(body.text, "secure");
  }
}

TEST_F(CurlTransportTls, RefusesAnUntrustedCertificate) {
  // A second authority that the client is not told about, so its certificate is well formed but
  // leads to no trusted root.
  TestCa stranger;
  LocalServer server(stranger.certFile(), stranger.keyFile());
  std::atomic<int> requests = 0;
  server.server().Get("/ok", [&](const httplib::Request&, httplib::Response&) { ++requests; });
  server.start();
  // The system's roots alone, and a CA that did not sign the certificate.
  for (const Environment& environment :
       {Environment{}, Environment{{"SSL_CERT_FILE", ca_->caFile()}}}) {
    // The size tells the two cases apart in a failure message: 0 for the system's roots alone, 1
    // for the unrelated authority.
    SCOPED_TRACE(environment.size());
    auto transport = makeDefaultTransport(fakeEnvironment(environment));
    Result<HttpResponse> response =
        transport->roundTrip(getRequest(server.baseUrl() + "/ok"), distant());
    ASSERT_FALSE(response.ok());
    EXPECT_FALSE(response.error().is(errTimeout));
  }
  // Verification must fail during the handshake, before any request is written. An error reported
  // after the request had gone out would already have exposed its headers.
  EXPECT_EQ(requests, 0);
}

TEST_F(CurlTransportTls, SpeaksHttp2WhenTheServerOffersIt) {
  const std::string root = ca_->directory() + "/htdocs";
  std::filesystem::create_directory(root);
  std::ofstream(root + "/recordings.json") << R"({"code":"OK"})";
  testing::H2Server server(root, ca_->certFile(), ca_->keyFile());
  auto transport = makeDefaultTransport(fakeEnvironment({{"SSL_CERT_FILE", ca_->caFile()}}));
  Result<HttpResponse> response =
      transport->roundTrip(getRequest(server.baseUrl() + "/recordings.json"), distant());
  ASSERT_TRUE(response.ok()) << response.error().message();
  // The request asks for nothing special: the version comes from the TLS negotiation, whereas the
  // plain server in the first test yields "HTTP/1.1".
  EXPECT_EQ(response->protocol, "HTTP/2");
  EXPECT_EQ(response->status, 200);
  BodyRead body = readAll(*response->body);
  ASSERT_FALSE(body.error) << body.error->message();
  EXPECT_EQ(body.text, R"({"code":"OK"})");
}

TEST_F(CurlTransportTls, GivesUpAStalledHandshakeAsAPlainFailure) {
  testing::SilentPort silent;
  // Only the handshake limit is shortened; `connect` keeps its default of 30 seconds. The failure
  // is therefore the handshake's own and must not be reported as errTimeout.
  auto transport = makeDefaultTransport(fakeEnvironment({{"SSL_CERT_FILE", ca_->caFile()}}),
                                        ConnectLimits{.handshake = milliseconds(100)});
  Result<HttpResponse> response = transport->roundTrip(
      getRequest("https://127.0.0.1:" + std::to_string(silent.port()) + "/"), distant());
  ASSERT_FALSE(response.ok());
  EXPECT_FALSE(response.error().is(errTimeout)) << response.error().message();
}

TEST(CurlTransport, ReportsAConnectionThatRanOutOfTimeAsATimeout) {
  testing::UnansweredPort unanswered;
  // Here it is the connect limit that is short. It runs out after 100 ms, long before the
  // exchange's own limit, and still has to be reported as errTimeout.
  auto transport =
      makeDefaultTransport(fakeEnvironment({}), ConnectLimits{.connect = milliseconds(100)});
  Result<HttpResponse> response = transport->roundTrip(
      getRequest("http://127.0.0.1:" + std::to_string(unanswered.port()) + "/"), distant());
  ASSERT_FALSE(response.ok());
  EXPECT_TRUE(response.error().is(errTimeout)) << response.error().message();
}

TEST(CurlTransport, ReportsARefusedConnectionAsAPlainFailure) {
  testing::ClosedPort closed;
  auto transport = makeDefaultTransport(fakeEnvironment({}));
  Result<HttpResponse> response = transport->roundTrip(
      getRequest("http://127.0.0.1:" + std::to_string(closed.port()) + "/"), distant());
  ASSERT_FALSE(response.ok());
  // A refusal is an answer, not a wait that ran out, so it must stay distinguishable from the
  // unanswered port above.
  EXPECT_FALSE(response.error().is(errTimeout));
}

TEST(CurlTransport, RefusesHeaderValuesWithControlCharactersBeforeSending) {
  LocalServer server;
  std::atomic<int> requests = 0;
  server.server().Get("/", [&](const httplib::Request&, httplib::Response&) { ++requests; });
  server.start();
  auto transport = makeDefaultTransport(fakeEnvironment({}));
  // The explicit length of 15 counts "Bearer key" (10), the NUL (1) and "rest" (4). Without it the
  // string would stop at the NUL and hold an ordinary, valid value. The last two rows put the
  // forbidden character, a space or a colon, in the name instead.
  const std::pair<std::string, std::string> headers[] = {
      {"Authorization", "Bearer key\r\nX-Injected: 1"},
      {"Authorization", "Bearer key\n"},
      {"Authorization", std::string("Bearer key\0rest", 15)},
      {"Authorization", "Bearer key\x7f"},
      {"Bad Name", "value"},
      {"Bad:Name", "value"},
  };
  for (const auto& [name, value] : headers) {
    SCOPED_TRACE(::testing::Message() << name << ": " << value);
    HttpHeaders set;
    set.set(name, value);
    Result<HttpResponse> response =
        transport->roundTrip(getRequest(server.baseUrl() + "/", set), distant());
    EXPECT_FALSE(response.ok());
  }
  // Checked on the server's side, because an error after sending would also satisfy the loop
  // above.
  EXPECT_EQ(requests, 0);
}

// A request whose header list could not be built whole would go out without
// some of its headers, its key perhaps among them: it does not go out at all.
TEST(CurlTransport, SendsNothingWhenTheHeaderListCannotBeBuilt) {
  // Without the routing no allocation could be made to fail, and the loop would test nothing.
  ASSERT_TRUE(curlAllocationsRouted);
  LocalServer server;
  std::atomic<int> requests = 0;
  server.server().Get("/", [&](const httplib::Request&, httplib::Response&) { ++requests; });
  server.start();
  auto transport = makeDefaultTransport(fakeEnvironment({}));
  HttpHeaders headers;
  headers.set("Accept", "application/json");
  headers.set("Authorization", "Bearer key");
  // The first two headers come from the caller and the third from the transport, so a failure is
  // tried at different points of the list. The colon keeps "Accept: " from also matching
  // "Accept-Encoding: ".
  for (const char* line : {"Accept: ", "Authorization: ", "Accept-Encoding: "}) {
    SCOPED_TRACE(line);
    testing::failNextCurlCopyOf(line);
    Result<HttpResponse> response =
        transport->roundTrip(getRequest(server.baseUrl() + "/", headers), distant());
    // Shows that the planned failure really took place; otherwise an error from some other cause
    // could pass for the one being tested.
    EXPECT_TRUE(testing::curlCopyFailed());
    EXPECT_FALSE(response.ok());
  }
  EXPECT_EQ(requests, 0);
}

class CurlTransportProxy : public CurlTransportTls {};

TEST_F(CurlTransportProxy, CarriesTheExchangeThroughTheHttpsProxy) {
  LocalServer server(ca_->certFile(), ca_->keyFile());
  std::string host;
  server.server().Get("/v1", [&](const httplib::Request& request, httplib::Response& response) {
    host = request.get_header_value("Host");
    response.set_content("proxied", "text/plain");
  });
  server.start();
  // The proxy maps the target name to the local server's port, so the made-up host is reached
  // through the tunnel.
  testing::ConnectProxy proxy({{"api.pardenvale.test:443", server.port()}});
  std::string address = proxy.url().substr(std::string("http://").size());
  struct Case {
    std::string name;
    Environment environment;
  } cases[] = {
      {"HTTPS_PROXY", {{"HTTPS_PROXY", proxy.url()}}},
      {"https_proxy without a scheme", {{"https_proxy", address}}},
      {"NO_PROXY for another port",
       {{"HTTPS_PROXY", proxy.url()}, {"NO_PROXY", "api.pardenvale.test:8443"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Environment environment = c.environment;
    // Added to every case, since the origin's certificate is still verified by the client through
    // the tunnel.
    environment["SSL_CERT_FILE"] = ca_->caFile();
    auto transport = makeDefaultTransport(fakeEnvironment(environment));
    Result<HttpResponse> response =
        transport->roundTrip(getRequest("https://api.pardenvale.test/v1"), distant());
    ASSERT_TRUE(response.ok()) << response.error().message();
    BodyRead body = readAll(*response->body);
    ASSERT_FALSE(body.error) << body.error->message();
    EXPECT_EQ(body.text, "proxied");
    // The port is left out of Host because 443 is the default for https, although the tunnel
    // request names it.
    EXPECT_EQ(host, "api.pardenvale.test");
  }
  // One tunnel for each of the three cases. It includes the NO_PROXY case, whose entry for port
  // 8443 does not exempt port 443.
  EXPECT_EQ(proxy.targets(), std::vector<std::string>(3, "api.pardenvale.test:443"));
}

TEST_F(CurlTransportProxy, TrustsTheEnvironmentsAuthoritiesForAnHttpsProxyToo) {
  LocalServer server(ca_->certFile(), ca_->keyFile());
  server.server().Get("/v1", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content("proxied", "text/plain");
  });
  server.start();
  testing::ConnectProxy proxy({{"api.pardenvale.test:443", server.port()}});
  // Accepts TLS and passes the traffic on to the plain proxy, which makes it an https proxy. The
  // exchange then has two handshakes, one with the front and one with the origin inside the
  // tunnel.
  testing::TlsFront front(ca_->certFile(), ca_->keyFile(), proxy.port());
  struct Case {
    std::string name;
    Environment roots;
    bool trusted;
  } cases[] = {
      {"SSL_CERT_FILE", {{"SSL_CERT_FILE", ca_->caFile()}}, true},
      {"SSL_CERT_DIR", {{"SSL_CERT_DIR", ca_->caDirectory()}}, true},
      {"the system's roots", {}, false},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    Environment environment = row.roots;
    environment["HTTPS_PROXY"] = front.url();
    auto transport = makeDefaultTransport(fakeEnvironment(environment));
    Result<HttpResponse> response =
        transport->roundTrip(getRequest("https://api.pardenvale.test/v1"), distant());
    if (!row.trusted) {
      EXPECT_FALSE(response.ok());
      continue;
    }
    ASSERT_TRUE(response.ok()) << response.error().message();
    BodyRead body = readAll(*response->body);
    ASSERT_FALSE(body.error) << body.error->message();
    EXPECT_EQ(body.text, "proxied");
  }
  // Two trusted rows give two completed handshakes and two tunnels. The untrusted row adds to
  // neither, so the client turned away before telling the proxy where it wanted to go.
  EXPECT_EQ(front.handshakes(), 2);
  EXPECT_EQ(proxy.targets(), std::vector<std::string>(2, "api.pardenvale.test:443"));
}

TEST_F(CurlTransportProxy, WaitingForTheTunnelIsConnectingAndNotTheHandshake) {
  LocalServer server(ca_->certFile(), ca_->keyFile());
  server.server().Get("/v1", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content("proxied", "text/plain");
  });
  server.start();
  const std::map<std::string, int> routes = {{"api.pardenvale.test:443", server.port()}};
  auto transportThrough = [&](const testing::ConnectProxy& proxy, ConnectLimits limits) {
    return makeDefaultTransport(
        fakeEnvironment({{"HTTPS_PROXY", proxy.url()}, {"SSL_CERT_FILE", ca_->caFile()}}), limits);
  };
  {
    SCOPED_TRACE("a tunnel slower than the handshake limit, within the connect limit");
    testing::ConnectProxy slow(routes, milliseconds(1500));
    // Connect may take 10 s and the handshake 1 s, while the tunnel takes 1.5 s to open. If the
    // handshake's clock ran during that wait, it would expire at 1 s and the exchange would fail.
    auto transport = transportThrough(slow, {milliseconds(10'000), milliseconds(1000)});
    Result<HttpResponse> response =
        transport->roundTrip(getRequest("https://api.pardenvale.test/v1"), distant());
    ASSERT_TRUE(response.ok()) << response.error().message();
    EXPECT_EQ(readAll(*response->body).text, "proxied");
  }
  {
    SCOPED_TRACE("a tunnel slower than the connect limit");
    testing::ConnectProxy slower(routes, milliseconds(5000));
    // The tunnel now needs 5 s against a connect limit of 1.5 s. The kind of error shows which
    // limit ended it: the connect limit gives errTimeout, the handshake limit a plain failure.
    auto transport = transportThrough(slower, {milliseconds(1500), milliseconds(1000)});
    Result<HttpResponse> response =
        transport->roundTrip(getRequest("https://api.pardenvale.test/v1"), distant());
    ASSERT_FALSE(response.ok());
    EXPECT_TRUE(response.error().is(errTimeout)) << response.error().message();
  }
}

TEST_F(CurlTransportProxy, GivesUpAStalledHandshakeWithAnHttpsProxyAsAPlainFailure) {
  testing::SilentPort silent;
  const std::string proxy = "https://127.0.0.1:" + std::to_string(silent.port());
  const milliseconds handshake(300);
  // With the http URL there is no TLS to the origin, so the handshake with the proxy is the only
  // one that could be timed. Both schemes must be bounded by it.
  for (const std::string url :
       {"https://api.pardenvale.test/v1", "http://api.pardenvale.test/v1"}) {
    SCOPED_TRACE(url);
    auto transport = makeDefaultTransport(
        fakeEnvironment(
            {{"HTTPS_PROXY", proxy}, {"HTTP_PROXY", proxy}, {"SSL_CERT_FILE", ca_->caFile()}}),
        ConnectLimits{.connect = milliseconds(20'000), .handshake = handshake});
    const auto start = Clock::now();
    Result<HttpResponse> response = transport->roundTrip(getRequest(url), distant());
    const auto took = Clock::now() - start;
    ASSERT_FALSE(response.ok());
    EXPECT_FALSE(response.error().is(errTimeout)) << response.error().message();
    // The lower bound rules out a failure for some other, immediate reason. The upper one, 5 s,
    // lies far below the 20 s of both the connect limit and the exchange, so neither of those
    // ended it.
    EXPECT_GE(took, handshake);
    EXPECT_LT(took, milliseconds(5000));
  }
}

TEST_F(CurlTransportProxy, AnHttpsProxyEndsItsHandshakeBeforeTheTunnelOpens) {
  LocalServer server(ca_->certFile(), ca_->keyFile());
  server.server().Get("/v1", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content("proxied", "text/plain");
  });
  server.start();
  testing::SilentPort silent;
  // The 1 s handshake limit applies to each handshake on its own, and the two blocks below check
  // it on either side of the tunnel's opening.
  const ConnectLimits limits{milliseconds(10'000), milliseconds(1000)};
  auto transportThrough = [&](const testing::TlsFront& front) {
    return makeDefaultTransport(
        fakeEnvironment({{"HTTPS_PROXY", front.url()}, {"SSL_CERT_FILE", ca_->caFile()}}), limits);
  };
  {
    SCOPED_TRACE("a tunnel slower than the handshake limit, within the connect limit");
    // The proxy's own handshake is finished before the 1.5 s wait for the tunnel starts, so that
    // wait must count against the 10 s for connecting and not the 1 s for the handshake.
    testing::ConnectProxy slow({{"api.pardenvale.test:443", server.port()}}, milliseconds(1500));
    testing::TlsFront front(ca_->certFile(), ca_->keyFile(), slow.port());
    // The transport is a temporary that is gone at the end of this statement, so the body below is
    // read after its transport was destroyed.
    Result<HttpResponse> response =
        transportThrough(front)->roundTrip(getRequest("https://api.pardenvale.test/v1"), distant());
    ASSERT_TRUE(response.ok()) << response.error().message();
    EXPECT_EQ(readAll(*response->body).text, "proxied");
  }
  {
    SCOPED_TRACE("an origin whose handshake stalls behind the tunnel");
    // The tunnel opens, but it leads to a port that stays silent. The proxy's handshake succeeds
    // and the origin's stalls, which must start a count of its own.
    testing::ConnectProxy proxy({{"api.pardenvale.test:443", silent.port()}});
    testing::TlsFront front(ca_->certFile(), ca_->keyFile(), proxy.port());
    const auto start = Clock::now();
    Result<HttpResponse> response =
        transportThrough(front)->roundTrip(getRequest("https://api.pardenvale.test/v1"), distant());
    const auto took = Clock::now() - start;
    ASSERT_FALSE(response.ok());
    EXPECT_FALSE(response.error().is(errTimeout)) << response.error().message();
    EXPECT_GE(took, limits.handshake);
    EXPECT_LT(took, milliseconds(5000));
  }
}

TEST_F(CurlTransportProxy, FailsWhenTheProxyRefusesTheTunnel) {
  // With no routes the proxy has nowhere to lead a tunnel, so it refuses every one.
  testing::ConnectProxy proxy({});
  auto transport = makeDefaultTransport(
      fakeEnvironment({{"HTTPS_PROXY", proxy.url()}, {"SSL_CERT_FILE", ca_->caFile()}}));
  Result<HttpResponse> response =
      transport->roundTrip(getRequest("https://api.pardenvale.test/v1"), distant());
  ASSERT_FALSE(response.ok());
  EXPECT_FALSE(response.error().is(errTimeout));
  // The refused target is recorded exactly once: the client asked the proxy, and did not ask again
  // after the refusal.
  EXPECT_EQ(proxy.targets(), std::vector<std::string>{"api.pardenvale.test:443"});
}

TEST_F(CurlTransportProxy, GoesDirectlyToTheLocalMachine) {
  LocalServer tls(ca_->certFile(), ca_->keyFile());
  LocalServer plain;
  for (LocalServer* server : {&tls, &plain}) {
    server->server().Get("/v1", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("direct", "text/plain");
    });
    server->start();
  }
  // A proxy without routes makes a mistake show twice: the request would fail, and its target
  // would be on the list checked at the end.
  testing::ConnectProxy proxy({});
  // Both variables are set, so that both the https and the http URLs would have a proxy if the
  // local machine were not exempt.
  const Environment environment = {
      {"HTTPS_PROXY", proxy.url()}, {"HTTP_PROXY", proxy.url()}, {"SSL_CERT_FILE", ca_->caFile()}};
  const std::string urls[] = {
      tls.baseUrl() + "/v1",
      "https://localhost:" + std::to_string(tls.port()) + "/v1",
      plain.baseUrl() + "/v1",
  };
  auto transport = makeDefaultTransport(fakeEnvironment(environment));
  for (const std::string& url : urls) {
    SCOPED_TRACE(url);
    Result<HttpResponse> response = transport->roundTrip(getRequest(url), distant());
    ASSERT_TRUE(response.ok()) << response.error().message();
    BodyRead body = readAll(*response->body);
    ASSERT_FALSE(body.error) << body.error->message();
    EXPECT_EQ(body.text, "direct");
  }
  EXPECT_TRUE(proxy.targets().empty());
}

TEST(CurlTransport, RefusesHttpProxyInACgiEnvironmentBeforeSending) {
  LocalServer server;
  std::atomic<int> requests = 0;
  server.server().Get("/", [&](const httplib::Request&, httplib::Response&) { ++requests; });
  server.start();
  // REQUEST_METHOD marks a CGI process, where HTTP_PROXY can hold the Proxy header of an incoming
  // request instead of a setting. The transport reports this as an error rather than ignoring the
  // variable.
  auto transport = makeDefaultTransport(
      fakeEnvironment({{"REQUEST_METHOD", "GET"}, {"HTTP_PROXY", "http://127.0.0.1:9"}}));
  Result<HttpResponse> response =
      transport->roundTrip(getRequest(server.baseUrl() + "/"), distant());
  ASSERT_FALSE(response.ok());
  // The URL is on the local machine, which would go directly in any case, and yet the exchange is
  // refused.
  EXPECT_TRUE(response.error().is(errProxyInCgi));
  EXPECT_EQ(requests, 0);
}

// Connections that one exchange leaves open for the next one.
class CurlTransportConnections : public CurlTransportTls {
 protected:
  // Answers every GET with "ok", noting each request in `log`.
  static void serveCounted(LocalServer& server, testing::ConnectionLog& log) {
    server.server().Get(".*", [&log](const httplib::Request& request, httplib::Response& response) {
      // Noted before the answer is written, so once a client has the response, its request is
      // already counted.
      log.note(request);
      response.set_content("ok", "text/plain");
    });
    server.start();
  }

  // Sends a GET for each of `urls` in turn, reading each body to its end.
  static void getEach(Transport& transport, const std::vector<std::string>& urls) {
    for (const std::string& url : urls) {
      SCOPED_TRACE(url);
      Result<HttpResponse> response = transport.roundTrip(getRequest(url), distant());
      // An ASSERT here returns from this helper only. The calling test carries on, marked as
      // failed, to its own checks.
      ASSERT_TRUE(response.ok()) << response.error().message();
      // An HTTP/1.1 connection can carry another exchange only after the current body has been
      // read to its end, so draining it is what makes reuse possible.
      BodyRead body = readAll(*response->body);
      ASSERT_FALSE(body.error) << body.error->message();
      EXPECT_EQ(body.text, "ok");
    }
  }
};

TEST_F(CurlTransportConnections, OnlyTheSameHostNameAndPortShareAConnection) {
  {
    SCOPED_TRACE("directly");
    LocalServer first;
    LocalServer second;
    testing::ConnectionLog firstLog;
    testing::ConnectionLog secondLog;
    serveCounted(first, firstLog);
    serveCounted(second, secondLog);
    auto transport = makeDefaultTransport(fakeEnvironment({}));
    const std::string byName = "http://localhost:" + std::to_string(first.port()) + "/";
    // The order mixes the origins on purpose: the connection to the first server must survive
    // exchanges with the second and with localhost, and still serve "/a" and "/b".
    getEach(*transport, {first.baseUrl() + "/", second.baseUrl() + "/", first.baseUrl() + "/a",
                         byName, first.baseUrl() + "/b"});
    // The four are "/", "/a" and "/b" by address, and "/" by name.
    EXPECT_EQ(firstLog.requests(), 4);
    // One for 127.0.0.1 and one for localhost, the same server by another name.
    EXPECT_EQ(firstLog.connections(), 2u);
    EXPECT_EQ(secondLog.connections(), 1u);
  }
  {
    SCOPED_TRACE("through a proxy's tunnels");
    LocalServer first(ca_->certFile(), ca_->keyFile());
    LocalServer second(ca_->certFile(), ca_->keyFile());
    testing::ConnectionLog firstLog;
    testing::ConnectionLog secondLog;
    serveCounted(first, firstLog);
    serveCounted(second, secondLog);
    // One host name on two ports, each leading to a server of its own. Reusing a tunnel by name
    // alone would bring the second request to the wrong server.
    testing::ConnectProxy proxy(
        {{"api.pardenvale.test:443", first.port()}, {"api.pardenvale.test:8443", second.port()}});
    auto transport = makeDefaultTransport(
        fakeEnvironment({{"HTTPS_PROXY", proxy.url()}, {"SSL_CERT_FILE", ca_->caFile()}}));
    getEach(*transport, {"https://api.pardenvale.test/", "https://api.pardenvale.test:8443/",
                         "https://api.pardenvale.test/a"});
    // Three exchanges but two tunnels: the third request goes back to port 443 and travels through
    // the tunnel opened for the first.
    EXPECT_EQ(proxy.targets(),
              (std::vector<std::string>{"api.pardenvale.test:443", "api.pardenvale.test:8443"}));
    EXPECT_EQ(firstLog.requests(), 2);
    EXPECT_EQ(firstLog.connections(), 1u);
    EXPECT_EQ(secondLog.connections(), 1u);
  }
}

TEST_F(CurlTransportConnections, AReusedConnectionHasNoHandshakeToTime) {
  LocalServer server(ca_->certFile(), ca_->keyFile());
  testing::ConnectionLog log;
  const milliseconds handshake(300);
  server.server().Get(".*", [&](const httplib::Request& request, httplib::Response& response) {
    log.note(request);
    // The answer on the reused connection is slower than a handshake may be.
    if (log.requests() > 1) std::this_thread::sleep_for(handshake * 2);
    response.set_content("ok", "text/plain");
  });
  server.start();
  auto transport = makeDefaultTransport(fakeEnvironment({{"SSL_CERT_FILE", ca_->caFile()}}),
                                        ConnectLimits{.handshake = handshake});
  getEach(*transport, {server.baseUrl() + "/", server.baseUrl() + "/again"});
  // Confirms that the second request did reuse the connection, without which the slow answer would
  // prove nothing about reuse.
  EXPECT_EQ(log.connections(), 1u);
}

TEST_F(CurlTransportConnections, AnHttp2ConnectionLeftOpenCarriesTheNextExchanges) {
  const std::string root = ca_->directory() + "/h2docs";
  std::filesystem::create_directory(root);
  std::ofstream(root + "/ok") << "ok";
  std::ofstream(root + "/page") << std::string(100'000, 'p');
  testing::H2Server server(root, ca_->certFile(), ca_->keyFile());
  auto transport = makeDefaultTransport(fakeEnvironment({{"SSL_CERT_FILE", ca_->caFile()}}));
  {
    // Dropped unread, as a redirect is.
    Result<HttpResponse> dropped =
        transport->roundTrip(getRequest(server.baseUrl() + "/page"), distant());
    // The response goes out of scope with its body unread. On HTTP/2 that should end one stream
    // and leave the transport able to carry the exchanges that follow.
    ASSERT_TRUE(dropped.ok()) << dropped.error().message();
  }
  // Several rounds, so that trouble left behind by the dropped stream, or by a finished one, has
  // the chance to show in a later exchange.
  for (int exchange = 0; exchange < 3; ++exchange) {
    SCOPED_TRACE(exchange);
    Result<HttpResponse> response =
        transport->roundTrip(getRequest(server.baseUrl() + "/ok"), distant());
    ASSERT_TRUE(response.ok()) << response.error().message();
    EXPECT_EQ(response->protocol, "HTTP/2");
    BodyRead body = readAll(*response->body);
    ASSERT_FALSE(body.error) << body.error->message();
    EXPECT_EQ(body.text, "ok");
  }
}

}  // namespace
}  // namespace pv
