/*
 * Checks the ways a client run can reach a sandbox: over TLS, below a base path, by loopback name
 * or IPv6 address, and past or through a proxy. Each test starts its own sandbox, builds the
 * environment for the run and asks for the status of the same record. Success means the exact
 * outcome in rec7Status, so a stray warning on standard error fails a test too.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "fixture.h"
#include "testing/connect_proxy.h"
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
  // Over plain http the trusting run could pass without any certificate being looked at, so the
  // scheme is checked first.
  ASSERT_TRUE(sandbox.url().starts_with("https://127.0.0.1:")) << sandbox.url();

  std::vector<std::string> trusting = clientEnvironment(sandbox.url());
  trusting.push_back("SSL_CERT_FILE=" + ca.caFile());
  EXPECT_EQ(runPardenvale({"status", "rec-7"}, trusting), rec7Status);

  // Without it the machine's roots decide, and they do not know this CA.
  EXPECT_EQ(runPardenvale({"status", "rec-7"}, clientEnvironment(sandbox.url())),
            (Outcome{1, "", "pardenvale: API request failed before receiving a response\n"}));
}

TEST(BaseUrl, ReachesASandboxBelowABasePath) {
  Sandbox sandbox({"--base-path", "/api/v2"});
  ASSERT_TRUE(sandbox.url().ends_with("/api/v2")) << sandbox.url();
  // The client has to treat all four as the same base: /api/v2, /api/v2/, /api/v2/pardenvale and
  // /api/v2/pardenvale/.
  for (const char* suffix : {"", "/", "/pardenvale", "/pardenvale/"}) {
    SCOPED_TRACE(suffix);
    EXPECT_EQ(runPardenvale({"status", "rec-7"}, clientEnvironment(sandbox.url() + suffix)),
              rec7Status);
  }
}

TEST(BaseUrl, ReachesTheSandboxThroughLocalhost) {
  Sandbox sandbox;
  std::string port = sandbox.url().substr(sandbox.url().rfind(':'));
  // Host names ignore case, hence the mixed spelling.
  EXPECT_EQ(runPardenvale({"status", "rec-7"}, clientEnvironment("http://LocalHost" + port)),
            rec7Status);
}

// Whether this machine has the IPv6 loopback address; a container may not.
bool hasIpv6Loopback() {
  int fd = socket(AF_INET6, SOCK_STREAM, 0);
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  // The port is left at zero, so the system picks a free one and a port in use cannot be mistaken
  // for a missing address.
  bool bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  if (fd >= 0) close(fd);
  return bound;
}

TEST(BaseUrl, ReachesTheSandboxOnTheIpv6LoopbackToo) {
  if (!hasIpv6Loopback()) GTEST_SKIP() << "this machine has no ::1";
  Sandbox sandbox;
  std::string port = sandbox.url().substr(sandbox.url().rfind(':'));
  EXPECT_EQ(runPardenvale({"status", "rec-7"}, clientEnvironment("http://[::1]" + port)),
            rec7Status);
}

// No NO_PROXY is set here, so the client has to bypass the proxies for loopback by itself.
TEST(Proxies, NeverCarryLoopbackRequests) {
  Sandbox sandbox;
  std::vector<std::string> environment = clientEnvironment(sandbox.url());
  // Nothing listens there: a request sent through it would fail.
  for (const char* variable : {"HTTP_PROXY", "http_proxy", "ALL_PROXY"}) {
    environment.push_back(std::string(variable) + "=http://127.0.0.1:9");
  }
  EXPECT_EQ(runPardenvale({"status", "rec-7"}, environment), rec7Status);
}

// NO_PROXY is read before no_proxy, wherever each stands in the environment.
// libcurl left to itself would read no_proxy first and, here, go around the
// proxy that NO_PROXY leaves in place.
TEST(Proxies, NoProxyDecidesWhenItsLowerCaseDisagrees) {
  testing::TestCa ca;
  Sandbox sandbox({"--cert", ca.certFile(), "--key", ca.keyFile()});
  // Skips the colon, since std::stoi would throw on it.
  const std::string port = sandbox.url().substr(sandbox.url().rfind(':') + 1);
  // The proxy leads the made-up host to the sandbox's port. Names under .test are reserved and do
  // not resolve publicly, so a run that goes around the proxy cannot succeed by accident.
  testing::ConnectProxy proxy({{"api.pardenvale.test:443", std::stoi(port)}});
  const std::string upper = "NO_PROXY=unrelated.example";
  const std::string lower = "no_proxy=api.pardenvale.test";
  const std::vector<std::string> orders[] = {{upper, lower}, {lower, upper}};
  for (const std::vector<std::string>& order : orders) {
    SCOPED_TRACE(order.front() + " first");
    std::vector<std::string> environment = clientEnvironment("https://api.pardenvale.test");
    environment.push_back("SSL_CERT_FILE=" + ca.caFile());
    environment.push_back("HTTPS_PROXY=" + proxy.url());
    environment.insert(environment.end(), order.begin(), order.end());
    EXPECT_EQ(runPardenvale({"status", "rec-7"}, environment), rec7Status);
  }
  // One entry for each order shows that both runs went through the proxy.
  EXPECT_EQ(proxy.targets(), std::vector<std::string>(2, "api.pardenvale.test:443"));
}

}  // namespace
}  // namespace pv::e2e
