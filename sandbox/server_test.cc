/*
 * Runs the sandbox server on real loopback sockets and compares what clients receive with what the
 * Api returns when called directly. The fixture binds a server to a free port, runs serve() on a
 * second thread and gathers the log lines under a mutex; on the way out it stops the server before
 * joining that thread. Ordinary requests go through httplib's client, while raw sockets and
 * OpenSSL cover malformed requests and the ALPN choice, which that client cannot show. The tests
 * of a failing start look at the error of bind() itself and do not call serve() on the server that
 * failed.
 */
#include "server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "gzip.h"
#include "loopback.h"
#include "testing/loopback_socket.h"
#include "testing/test_ca.h"

namespace pv::sandbox {
namespace {

using namespace std::chrono_literals;

// The space gives the key two escaped spellings in a URL, "secret%20key" and "secret+key", and the
// log test checks that both are redacted.
constexpr const char* apiKey = "secret key";
// The compression test needs this body to stay within 1 KiB, so that it goes out plain even to a
// client that accepts gzip.
constexpr const char* statusPath = "/pardenvale/open/v1/recordings/rec-7/status";
// The body must exceed 64 KiB, so that one path reaches both the gzip and the chunked branch.
constexpr const char* bigPath = "/pardenvale/open/v1/recordings/gen-10m?includeWords=true";

// Spells the key out again, so it must change together with apiKey.
const httplib::Headers authorized = {{"Authorization", "Bearer secret key"}};

// A hang far beyond any test: every test that leaves an answer held ends
// only because stopping the server cuts the wait short.
ApiSettings settings() {
  ApiSettings made;
  made.apiKey = apiKey;
  made.hang = 10min;
  return made;
}

// Sends `request` as it is on a new connection to 127.0.0.1:`port` and
// returns everything the server sends before it closes or goes quiet.
std::string exchange(int port, const std::string& request) {
  int fd = testing::connectToLoopback(port);
  if (fd < 0) return "";
  // After one second without data recv returns -1, which ends the loop below even when the server
  // keeps the connection open. The BREW request, for one, does not ask it to close.
  timeval timeout{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  // Without MSG_NOSIGNAL, writing to a connection that the server has already closed would raise
  // SIGPIPE and end the whole test process.
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer;
  char buffer[4096];
  for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, n);
  close(fd);
  return answer;
}

// The protocol that a TLS server at 127.0.0.1:`port` picks when a client
// offers h2 and http/1.1.
std::string negotiatedProtocol(int port, const std::string& caFile) {
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  SSL_CTX_load_verify_locations(context, caFile.c_str(), nullptr);
  // ALPN's wire form puts a length byte before each name: 2 for "h2" and 8 for "http/1.1", 12
  // bytes together. The array holds 13 because of the literal's closing null, hence the "- 1" in
  // the next call.
  static const unsigned char offer[] = "\x02h2\x08http/1.1";
  SSL_CTX_set_alpn_protos(context, offer, sizeof offer - 1);
  int fd = testing::connectToLoopback(port);
  SSL* ssl = SSL_new(context);
  SSL_set_fd(ssl, fd);
  std::string protocol;
  // A client context does not verify by default, so the handshake succeeds even with an unknown
  // certificate, and the verify result needs its own check. When either check fails, the protocol
  // stays empty.
  if (SSL_connect(ssl) == 1 && SSL_get_verify_result(ssl) == X509_V_OK) {
    const unsigned char* name = nullptr;
    unsigned length = 0;
    // The name has no closing null and belongs to the SSL object, so it is copied by its length
    // before SSL_free.
    SSL_get0_alpn_selected(ssl, &name, &length);
    protocol.assign(reinterpret_cast<const char*>(name), length);
  }
  // SSL_set_fd does not hand over the descriptor, so it is closed separately.
  SSL_free(ssl);
  close(fd);
  SSL_CTX_free(context);
  return protocol;
}

class ServerTest : public ::testing::Test {
 protected:
  // server_ is null when a test has started nothing or bind() failed, and then there is no thread
  // to join. stop() has to come before join(), because serve() runs until it is told to stop.
  void TearDown() override {
    if (server_ != nullptr) {
      server_->stop();
      thread_.join();
    }
  }

  void start(Options options = {}) {
    options.port = 0;
    Result<std::unique_ptr<Server>> bound = Server::bind(
        api_,
        [this](const std::string& line) {
          // The sink runs on the request threads while the test reads the lines from its own.
          std::lock_guard lock(mutex_);
          lines_.push_back(line);
        },
        options);
    ASSERT_TRUE(bound.ok()) << bound.error().message();
    server_ = std::move(*bound);
    // stop() takes effect only while serve() is answering, so start() returns only once running()
    // holds. Otherwise a short test could reach TearDown too early, and its join() would wait for
    // a serve() that missed the stop.
    thread_ = std::thread([this] { server_->serve(); });
    while (!server_->running()) std::this_thread::sleep_for(1ms);
  }

  // Asks the Api directly, past the server, for the whole document before any compression,
  // chunking or cut. Comparing with it relies on the Api giving the same text for the same target
  // each time.
  std::string body(const std::string& target) {
    return api_.handle({"GET", target, std::string("Bearer ") + apiKey, "", "http"}).body->text();
  }

  // Returns a copy, so callers can loop over it without holding the lock.
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

  // The log lines without their request ids, once there are `count`: a
  // request is logged after its answer has gone out.
  std::vector<std::string> linesWithoutIds(std::size_t count) {
    while (lines().size() < count) std::this_thread::sleep_for(1ms);
    std::vector<std::string> out;
    // The request id is the last word: "GET /x 200 15 ID" becomes "GET /x 200 15". Lines beyond
    // `count` are returned too, so a surplus one shows up in the comparison.
    for (const std::string& line : lines()) out.push_back(line.substr(0, line.rfind(' ')));
    return out;
  }

  // Declared before server_, which keeps a reference to it: members are destroyed in reverse
  // order, so the Api outlives the server.
  Api api_{*catalogFromFiles(builtinDataFiles()), settings()};
  std::unique_ptr<Server> server_;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

TEST_F(ServerTest, ServesTheApiOnBothLoopbackAddresses) {
  start();
  EXPECT_EQ(server_->url(), "http://127.0.0.1:" + std::to_string(server_->port()));
  std::vector<std::string> hosts = {"127.0.0.1"};
  if (server_->onIpv6()) hosts.emplace_back("::1");
  std::vector<std::string> ids;
  for (const std::string& host : hosts) {
    SCOPED_TRACE(host);
    httplib::Client client(host, server_->port());
    httplib::Result response = client.Get(statusPath, authorized);
    // A result without a response must not be dereferenced, so the test ends here if the request
    // failed.
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->get_header_value("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(response->get_header_value("Cache-Control"), "no-store");
    EXPECT_EQ(response->get_header_value("Content-Length"), std::to_string(response->body.size()));
    EXPECT_TRUE(response->get_header_value("Date").ends_with(" GMT"));
    ids.push_back(response->get_header_value("X-Request-Id"));
    EXPECT_EQ(ids.back().size(), 16u);
    EXPECT_EQ(response->body, body(statusPath));

    httplib::Result refused = client.Get(statusPath);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);
    EXPECT_EQ(refused->get_header_value("WWW-Authenticate"), "Bearer realm=\"pardenvale\"");
    EXPECT_EQ(refused->get_header_value("Cache-Control"), "no-store");
    // A refusal carries an id of its own, even on the same client.
    EXPECT_NE(refused->get_header_value("X-Request-Id"), ids.back());
  }
}

TEST_F(ServerTest, CompressesAboveAKilobyteAndChunksLargeBodies) {
  start();
  httplib::Client client(server_->url());
  // Keeps the body as it came over the wire, so that the gzip bytes themselves can be compared.
  client.set_decompress(false);
  // Each request names the codings it accepts: a client left to itself may offer gzip.
  httplib::Headers gzip = authorized;
  gzip.emplace("Accept-Encoding", "gzip");
  httplib::Headers identity = authorized;
  identity.emplace("Accept-Encoding", "identity");

  httplib::Result small = client.Get(statusPath, gzip);
  ASSERT_TRUE(small);
  EXPECT_FALSE(small->has_header("Content-Encoding"));
  EXPECT_EQ(small->body, body(statusPath));

  httplib::Result compressed = client.Get(bigPath, gzip);
  ASSERT_TRUE(compressed);
  EXPECT_EQ(compressed->get_header_value("Content-Encoding"), "gzip");
  EXPECT_EQ(compressed->get_header_value("Vary"), "Accept-Encoding");
  // Compares compressed bytes, not text, so gzipCompress must yield exactly what the server sends.
  EXPECT_EQ(compressed->body, gzipCompress(body(bigPath)));

  httplib::Result plain = client.Get(bigPath, identity);
  ASSERT_TRUE(plain);
  // Guards the test data: if the document shrank to 65536 bytes or less, the chunked checks below
  // would no longer apply.
  EXPECT_GT(plain->body.size(), 64u * 1024);
  EXPECT_FALSE(plain->has_header("Content-Encoding"));
  EXPECT_EQ(plain->get_header_value("Transfer-Encoding"), "chunked");
  EXPECT_FALSE(plain->has_header("Content-Length"));
  EXPECT_EQ(plain->body, body(bigPath));
}

TEST_F(ServerTest, IgnoresRangeAndSendsTheWholeDocument) {
  start();
  httplib::Client client(server_->url());
  // Honouring these would turn "bytes=0-9" into a 206 with ten bytes, and "bytes=9999-", past the
  // end of this small body, into a 416.
  for (const char* range : {"bytes=0-9", "bytes=9999-", "bytes=5-1", "lines=1-2", "nonsense"}) {
    SCOPED_TRACE(range);
    httplib::Headers headers = authorized;
    headers.emplace("Range", range);
    httplib::Result response = client.Get(statusPath, headers);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, body(statusPath));
  }
}

TEST_F(ServerTest, AnswersWhatHttplibRefusesInTheServicesForm) {
  start();
  struct Case {
    std::string request;
    std::string statusLine;
    std::string code;
  };
  // An unknown method, a fourth word in the request line and an overlong target, written by hand
  // because a regular client would not produce them.
  const Case cases[] = {
      {"BREW /pardenvale/open/v1/recordings HTTP/1.1\r\nHost: x\r\n\r\n",
       "HTTP/1.1 501 Not Implemented", "NOT_IMPLEMENTED"},
      {"GET /x HTTP/1.1 extra\r\nHost: x\r\nConnection: close\r\n\r\n", "HTTP/1.1 400 Bad Request",
       "INVALID_REQUEST"},
      {"GET /" + std::string(9000, 'a') + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
       "HTTP/1.1 414 URI Too Long", "INVALID_REQUEST"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.statusLine);
    std::string answer = exchange(server_->port(), row.request);
    EXPECT_TRUE(answer.starts_with(row.statusLine + "\r\n")) << answer.substr(0, 200);
    // The line breaks on both sides make this match a whole header line.
    EXPECT_NE(answer.find("\r\nCache-Control: no-store\r\n"), std::string::npos);
    EXPECT_NE(answer.find("{\"code\":\"" + row.code + "\","), std::string::npos)
        << answer.substr(0, 300);
  }
}

TEST_F(ServerTest, LogsTheBytesActuallySentWithoutTheKey) {
  start();
  httplib::Client client(server_->url());
  ASSERT_TRUE(client.Get(statusPath, authorized));
  ASSERT_TRUE(client.Get("/pardenvale/open/v1/recordings?page=2", {{"Authorization", "x"}}));
  ASSERT_TRUE(client.Get("/pardenvale/open/v1/recordings/secret%20key", authorized));
  // httplib's client would escape the "+" of the form-escaped key.
  ASSERT_TRUE(exchange(server_->port(),
                       "GET /pardenvale/open/v1/recordings?status=secret+key HTTP/1.1\r\n"
                       "Host: x\r\nAuthorization: Bearer secret key\r\nConnection: close\r\n\r\n")
                  .starts_with("HTTP/1.1 200 OK"));
  ASSERT_TRUE(client.Head(statusPath, authorized));
  // The server stops halfway through this body, so the client reports a failure although the
  // status was 200.
  EXPECT_FALSE(client.Get("/pardenvale/open/v1/recordings/fault-truncated", authorized));

  std::string truncated = body("/pardenvale/open/v1/recordings/fault-truncated");
  // Serves as the expected size for the refused request above, so a refusal must be equally long
  // whatever the path and the wrong key.
  std::string refused = api_.handle({"GET", "/", "", "", "http"}).body->text();
  // "nope" takes the place of the key in the path, so this answer's length must not depend on the
  // id; "bogus" below does the same for the status value.
  std::string notFound = body("/pardenvale/open/v1/recordings/nope");
  std::string rejected = body("/pardenvale/open/v1/recordings?status=bogus");
  // Each line is written once its answer has gone out, so answers on
  // different connections may be logged in either order.
  std::vector<std::string> logged = linesWithoutIds(6);
  // Sizes are those of the bytes sent: 0 for HEAD, and half the body, rounded down, for the
  // truncated answer, so 1001 bytes would be logged as 500.
  std::vector<std::string> expected = {
      "GET " + std::string(statusPath) + " 200 " + std::to_string(body(statusPath).size()),
      "GET /pardenvale/open/v1/recordings?page=2 401 " + std::to_string(refused.size()),
      "GET /pardenvale/open/v1/recordings/[REDACTED] 200 " + std::to_string(notFound.size()),
      "GET /pardenvale/open/v1/recordings?status=[REDACTED] 200 " + std::to_string(rejected.size()),
      "HEAD " + std::string(statusPath) + " 200 0",
      "GET /pardenvale/open/v1/recordings/fault-truncated 200 " +
          std::to_string(truncated.size() / 2),
  };
  std::sort(logged.begin(), logged.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(logged, expected);
}

TEST_F(ServerTest, HoldsHeadersOrBodyForTheHangTime) {
  start();
  httplib::Client client(server_->url());
  // Far shorter than the ten-minute hang, so the client gives up first and reports a read error.
  client.set_read_timeout(300ms);
  httplib::Result noHeaders =
      client.Get("/pardenvale/open/v1/recordings/fault-no-headers/status", authorized);
  EXPECT_FALSE(noHeaders);
  EXPECT_EQ(noHeaders.error(), httplib::Error::Read);

  std::string target = "/pardenvale/open/v1/recordings/fault-stalled-body";
  std::string whole = body(target);
  std::string received;
  // The receiver keeps the bytes that arrive before the stall, which the failed result would not
  // give.
  httplib::Result stalled = client.Get(target, authorized, [&](const char* data, std::size_t n) {
    received.append(data, n);
    return true;
  });
  EXPECT_FALSE(stalled);
  EXPECT_EQ(received, whole.substr(0, whole.size() / 2));
}

TEST_F(ServerTest, ServesHttpsWithHttp2ThroughTheFront) {
  testing::TestCa ca;
  Options options;
  options.certFile = ca.certFile();
  options.keyFile = ca.keyFile();
  start(options);
  EXPECT_EQ(server_->url(), "https://127.0.0.1:" + std::to_string(server_->port()));
  // httplib's client speaks HTTP/1.1, so the h2 offer is checked by a handshake of its own, and
  // the requests below take the front's other protocol.
  EXPECT_EQ(negotiatedProtocol(server_->port(), ca.caFile()), "h2");

  httplib::SSLClient client("127.0.0.1", server_->port());
  client.set_ca_cert_path(ca.caFile());
  client.enable_server_certificate_verification(true);
  httplib::Result response = client.Get(statusPath, authorized);
  ASSERT_TRUE(response) << httplib::to_string(response.error());
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->body, body(statusPath));
  // Proxies commonly add Via; the client should see no trace of the front.
  EXPECT_FALSE(response->has_header("Via"));

  httplib::Result downgrade =
      client.Get("/pardenvale/open/v1/recordings/fault-redirect-downgrade", authorized);
  ASSERT_TRUE(downgrade);
  // The scheme drops to http while the port stays the front's, the one the client knows. The
  // client does not follow redirects by default, so the redirect itself arrives here.
  EXPECT_EQ(downgrade->get_header_value("Location"),
            "http://127.0.0.1:" + std::to_string(server_->port()) +
                "/pardenvale/open/v1/recordings/fault-redirect-downgrade?hop=1");
}

TEST_F(ServerTest, ReportsWhatKeepsItFromStarting) {
  Options badCertificate;
  badCertificate.certFile = "/nonexistent/cert.pem";
  badCertificate.keyFile = "/nonexistent/key.pem";
  Result<std::unique_ptr<Server>> tls = Server::bind(api_, nullptr, badCertificate);
  ASSERT_FALSE(tls.ok());
  EXPECT_EQ(tls.error().message(), "cannot load the certificate or key");

  start();
  Options taken;
  // The fixture's server still listens on this port, which makes the second bind() fail.
  taken.port = server_->port();
  Result<std::unique_ptr<Server>> second = Server::bind(api_, nullptr, taken);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().message(), "cannot listen on 127.0.0.1:" + std::to_string(taken.port) +
                                          ": address already in use");
}

// A port that something else holds on [::1] only: the sandbox names that
// address and the reason rather than serving on 127.0.0.1 alone.
TEST_F(ServerTest, ReportsAPortTakenOnTheIpv6LoopbackOnly) {
  if (!hasIpv6Loopback()) GTEST_SKIP() << "no [::1] on this machine";
  int port = freeLoopbackPort(true);
  ASSERT_GT(port, 0);
  int holder = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(holder, 0);
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_port = htons(static_cast<uint16_t>(port));
  address.sin6_addr = in6addr_loopback;
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(holder, 1), 0);

  Options taken;
  taken.port = port;
  Result<std::unique_ptr<Server>> server = Server::bind(api_, nullptr, taken);
  // Closed before the assertions, since a failing ASSERT returns at once and would leave the
  // socket open.
  close(holder);
  ASSERT_FALSE(server.ok());
  EXPECT_EQ(server.error().message(),
            "cannot listen on [::1]:" + std::to_string(port) + ": address already in use");
}

TEST(WhyCannotListen, GivesTheSystemsReasonInLowerCaseOrNothing) {
  int port = 0;
  int holder = testing::bindLoopback(1, port);
  EXPECT_EQ(whyCannotListen(false, port), "address already in use");
  close(holder);
  // Nothing ever connected to the holder, so closing it frees the port at once, and the same
  // question now gets an empty reason.
  EXPECT_EQ(whyCannotListen(false, port), "");
}

}  // namespace
}  // namespace pv::sandbox
