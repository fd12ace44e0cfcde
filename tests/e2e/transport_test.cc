/*
 * Checks the ways the client can reach a sandbox: HTTPS with a test CA, a base path, localhost,
 * the IPv6 loopback, and an environment full of proxies. Each test starts its own Sandbox, varies
 * only the address or the environment, and asks for the same recording. The expected answer is
 * therefore the shared rec7Status, and a mismatch points at the connection.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "fixture.h"
#include "testing/test_ca.h"

namespace pv::e2e {
namespace {

const Outcome rec7Status = {0,
                            "recordingId: rec-7\n"
                            "state: completed\n"
                            "stage: done\n"
                            "overallProgress: 100\n"
                            "retryable: false\n",
                            ""};

TEST(Https, ReachesTheSandboxWhenItsCertificateIsTrusted) {
  testing::TestCa ca;
  Sandbox sandbox({"--cert", ca.certFile(), "--key", ca.keyFile()});
  ASSERT_TRUE(sandbox.url().starts_with("https://127.0.0.1:")) << sandbox.url();

  std::vector<std::string> trusting = clientEnvironment(sandbox.url());
  // Set only in this copy of the environment, so the second run below starts without it.
  trusting.push_back("SSL_CERT_FILE=" + ca.caFile());
  EXPECT_EQ(runPardenvale({"status", "rec-7"}, trusting), rec7Status);

  // Without it the machine's roots decide, and they do not know this CA.
  EXPECT_EQ(runPardenvale({"status", "rec-7"}, clientEnvironment(sandbox.url())),
            (Outcome{1, "", "pardenvale: API request failed before receiving a response\n"}));
}

TEST(BaseUrl, ReachesASandboxBelowABasePath) {
  Sandbox sandbox({"--base-path", "/api/v2"});
  ASSERT_TRUE(sandbox.url().ends_with("/api/v2")) << sandbox.url();
  // Each suffix must lead to the same endpoint, with or without "/pardenvale" and a closing slash.
  for (const char* suffix : {"", "/", "/pardenvale", "/pardenvale/"}) {
    SCOPED_TRACE(suffix);
    EXPECT_EQ(runPardenvale({"status", "rec-7"}, clientEnvironment(sandbox.url() + suffix)),
              rec7Status);
  }
}

TEST(BaseUrl, ReachesTheSandboxThroughLocalhost) {
  Sandbox sandbox;
  std::string port = sandbox.url().substr(sandbox.url().rfind(':'));
  EXPECT_EQ(runPardenvale({"status", "rec-7"}, clientEnvironment("http://LocalHost" + port)),
            rec7Status);
}

// Whether this machine has the IPv6 loopback address; a container may not.
bool hasIpv6Loopback() {
  int fd = socket(AF_INET6, SOCK_STREAM, 0);
  sockaddr_in6 address{};
  // The port stays 0 from the empty braces, so the kernel picks a free one and only the address is
  // tested.
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  bool bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  if (fd >= 0) close(fd);
  return bound;
}

TEST(BaseUrl, ReachesTheSandboxOnTheIpv6LoopbackToo) {
  if (!hasIpv6Loopback()) GTEST_SKIP() << "this machine has no ::1";
  Sandbox sandbox;
  std::string port = sandbox.url().substr(sandbox.url().rfind(':'));
  // The brackets separate the colons of the address from the one before the port.
  EXPECT_EQ(runPardenvale({"status", "rec-7"}, clientEnvironment("http://[::1]" + port)),
            rec7Status);
}

TEST(Proxies, NeverCarryLoopbackRequests) {
  Sandbox sandbox;
  std::vector<std::string> environment = clientEnvironment(sandbox.url());
  // Nothing listens there: a request sent through it would fail.
  for (const char* variable : {"HTTP_PROXY", "http_proxy", "ALL_PROXY"}) {
    environment.push_back(std::string(variable) + "=http://127.0.0.1:9");
  }
  EXPECT_EQ(runPardenvale({"status", "rec-7"}, environment), rec7Status);
}

}  // namespace
}  // namespace pv::e2e
