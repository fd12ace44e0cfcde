#include "server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "testing/test_ca.h"

namespace pv::sandbox {
namespace {

constexpr const char* apiKey = "secret-key";
constexpr const char* statusPath = "/pardenvale/open/v1/recordings/rec-7/status";

const httplib::Headers authorized = {{"Authorization", "Bearer secret-key"}};

class ServerTest : public ::testing::Test {
 protected:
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
          std::lock_guard lock(mutex_);
          lines_.push_back(line);
        },
        options);
    ASSERT_TRUE(bound.ok()) << bound.error().message();
    server_ = std::move(*bound);
    thread_ = std::thread([this] { server_->serve(); });
    while (!server_->running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  std::string body(const std::string& target) {
    return api_.handle({"GET", target, std::string("Bearer ") + apiKey}).body->text();
  }

  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

  Api api_{*catalogFromFiles(builtinDataFiles()), apiKey, ""};
  std::unique_ptr<Server> server_;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

TEST_F(ServerTest, ServesTheApiOverHttpOnLoopback) {
  start();
  EXPECT_EQ(server_->url(), "http://127.0.0.1:" + std::to_string(server_->port()));
  httplib::Client client(server_->url());
  httplib::Result response = client.Get(statusPath, authorized);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->get_header_value("Content-Type"), "application/json; charset=utf-8");
  EXPECT_FALSE(response->has_header("Content-Encoding"));
  EXPECT_EQ(response->body, body(statusPath));

  httplib::Result refused = client.Get(statusPath);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 401);
  EXPECT_EQ(refused->get_header_value("WWW-Authenticate"), "Bearer realm=\"pardenvale\"");
}

TEST_F(ServerTest, CompressesOnlyForClientsThatAcceptGzip) {
  start();
  const std::string target = "/pardenvale/open/v1/recordings/gen-2m?includeWords=true";
  httplib::Client client(server_->url());
  client.set_decompress(false);

  httplib::Headers gzip = authorized;
  gzip.emplace("Accept-Encoding", "gzip");
  httplib::Result compressed = client.Get(target, gzip);
  ASSERT_TRUE(compressed);
  EXPECT_EQ(compressed->get_header_value("Content-Encoding"), "gzip");
  EXPECT_EQ(compressed->get_header_value("Vary"), "Accept-Encoding");
  EXPECT_EQ(compressed->body, gzipCompress(body(target)));

  httplib::Result plain = client.Get(target, authorized);
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->has_header("Content-Encoding"));
  EXPECT_EQ(plain->body, body(target));
}

TEST_F(ServerTest, LogsOneLinePerRequestWithoutTheKey) {
  start();
  httplib::Client client(server_->url());
  ASSERT_TRUE(client.Get(statusPath, authorized));
  ASSERT_TRUE(client.Get("/pardenvale/open/v1/recordings?page=2", {{"Authorization", "x"}}));
  ASSERT_TRUE(client.Get("/pardenvale/open/v1/recordings/secret-key", authorized));
  ASSERT_TRUE(client.Delete(statusPath, authorized));

  std::string refused = api_.handle({"GET", "/", ""}).body->text();
  std::string notFound = body("/pardenvale/open/v1/recordings/nope");
  std::string notAllowed = api_.handle({"DELETE", statusPath, "Bearer secret-key"}).body->text();
  EXPECT_EQ(
      lines(),
      (std::vector<std::string>{
          "GET " + std::string(statusPath) + " 200 " + std::to_string(body(statusPath).size()),
          "GET /pardenvale/open/v1/recordings?page=2 401 " + std::to_string(refused.size()),
          "GET /pardenvale/open/v1/recordings/[REDACTED] 200 " + std::to_string(notFound.size()),
          "DELETE " + std::string(statusPath) + " 405 " + std::to_string(notAllowed.size()),
      }));
}

TEST_F(ServerTest, ServesHttpsWithTheGivenCertificate) {
  testing::TestCa ca;
  Options options;
  options.certFile = ca.certFile();
  options.keyFile = ca.keyFile();
  start(options);
  EXPECT_EQ(server_->url(), "https://127.0.0.1:" + std::to_string(server_->port()));

  httplib::SSLClient client("127.0.0.1", server_->port());
  client.set_ca_cert_path(ca.caFile());
  client.enable_server_certificate_verification(true);
  httplib::Result response = client.Get(statusPath, authorized);
  ASSERT_TRUE(response) << httplib::to_string(response.error());
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->body, body(statusPath));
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
  taken.port = server_->port();
  Result<std::unique_ptr<Server>> second = Server::bind(api_, nullptr, taken);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().message(), "cannot listen on 127.0.0.1:" + std::to_string(taken.port));
}

}  // namespace
}  // namespace pv::sandbox
