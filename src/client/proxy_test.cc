/*
 * Checks which proxy proxyFor names for a URL, without opening a connection. Each row of a table
 * pairs a URL with a set of variables; the URL is parsed, the variables are served by a fake
 * environment instead of the process's own, and the answer is compared as exact text, where empty
 * text means a direct connection. SCOPED_TRACE names the row in a failure, and a failed ASSERT
 * ends the whole test, leaving later rows unchecked.
 */
#include "client/proxy.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/fake_environment.h"

namespace pv {
namespace {

using testing::Environment;
using testing::fakeEnvironment;

struct ProxyCase {
  std::string url;
  Environment environment;
  std::string proxy;  // expected; empty for a direct connection
};

// The URL's scheme picks the variable, and neither scheme falls back on the other's: an https URL
// with just HTTP_PROXY set connects directly, and so does an http URL with just HTTPS_PROXY.
TEST(ProxyFor, ChoosesTheProxyOrADirectConnection) {
  // Shared by the rows where the host decides. As a proxy is set for https, an empty answer for an
  // https URL there must come from the host being local.
  const Environment https{{"HTTPS_PROXY", "http://proxy.test:3128"}};
  const ProxyCase cases[] = {
      {"https://api.pardenvale.test/v1", {}, ""},
      {"https://api.pardenvale.test/v1", https, "http://proxy.test:3128"},
      {"https://api.pardenvale.test/v1",
       {{"https_proxy", "http://lower.test:1"}},
       "http://lower.test:1"},
      {"https://api.pardenvale.test/v1",
       {{"HTTPS_PROXY", "http://upper.test:1"}, {"https_proxy", "http://lower.test:1"}},
       "http://upper.test:1"},
      {"https://api.pardenvale.test/v1", {{"HTTP_PROXY", "http://proxy.test:3128"}}, ""},
      {"http://api.pardenvale.test/v1", https, ""},
      {"http://api.pardenvale.test/v1",
       {{"HTTP_PROXY", "http://proxy.test:8080"}},
       "http://proxy.test:8080"},
      {"http://api.pardenvale.test/v1",
       {{"http_proxy", "http://lower.test:8080"}},
       "http://lower.test:8080"},
      // A value without a scheme names an http proxy; other schemes stay.
      {"https://api.pardenvale.test/v1",
       {{"HTTPS_PROXY", "proxy.test:3128"}},
       "http://proxy.test:3128"},
      {"https://api.pardenvale.test/v1",
       {{"HTTPS_PROXY", "socks5h://proxy.test:1080"}},
       "socks5h://proxy.test:1080"},
      {"https://api.pardenvale.test/v1",
       {{"HTTPS_PROXY", "https://user:pw@proxy.test"}},
       "https://user:pw@proxy.test"},
      // The local machine is never reached through a proxy.
      {"https://localhost:8443/v1", https, ""},
      {"https://LocalHost/v1", https, ""},
      {"https://127.0.0.1:8443/v1", https, ""},
      {"https://127.9.9.9/v1", https, ""},
      {"https://[::1]:8443/v1", https, ""},
      {"https://192.0.2.10/v1", https, "http://proxy.test:3128"},
      {"https://localhost.test/v1", https, "http://proxy.test:3128"},
      // "localhost" is the same name here as where plain http is allowed:
      // U+017F folds to "s", so a redirect may lead there within the origin.
      {"http://localho\xC5\xBFt:8080/v1", {{"HTTP_PROXY", "http://proxy.test:3128"}}, ""},
      {"https://LOCALHO\xC5\xBFT/v1", https, ""},
      {"http://[::ffff:127.0.0.1]:8080/v1", {{"HTTP_PROXY", "http://proxy.test:3128"}}, ""},
  };
  for (const ProxyCase& c : cases) {
    SCOPED_TRACE(c.url);
    Result<Url> url = parseUrl(c.url);
    ASSERT_TRUE(url.ok());
    Result<std::string> proxy = proxyFor(*url, fakeEnvironment(c.environment));
    // Guards the dereference below and prints the reason if the lookup was refused.
    ASSERT_TRUE(proxy.ok()) << proxy.error().message();
    EXPECT_EQ(*proxy, c.proxy);
  }
}

struct ExclusionCase {
  std::string url;
  std::string noProxy;
  // True when an entry must exclude the URL, so that the expected proxy is empty text.
  bool direct;
};

// Entries are split at commas, trimmed and lower-cased before they are compared, and the first
// match decides. An entry with a port also needs the URL's port, which is 443 for https and 80 for
// http when the URL names none.
TEST(ProxyFor, HonoursNoProxyExclusions) {
  const ExclusionCase cases[] = {
      {"https://api.pardenvale.test/", "", false},
      {"https://api.pardenvale.test/", "*", true},
      {"https://api.pardenvale.test/", " * ", true},
      {"https://api.pardenvale.test/", "api.pardenvale.test", true},
      {"https://API.Pardenvale.TEST/", "api.pardenvale.test", true},
      {"https://api.pardenvale.test/", "API.PARDENVALE.TEST", true},
      {"https://api.pardenvale.test/", "pardenvale.test", true},
      {"https://api.pardenvale.test/", ".pardenvale.test", true},
      {"https://api.pardenvale.test/", "*.pardenvale.test", true},
      {"https://pardenvale.test/", ".pardenvale.test", true},
      {"https://api.pardenvale.test/", "denvale.test", false},
      {"https://api.pardenvale.test/", "pardenvale.test.example", false},
      {"https://api.pardenvale.test/", "other.test, pardenvale.test", true},
      {"https://api.pardenvale.test/", "other.test,,", false},
      {"https://api.pardenvale.test/", "api.pardenvale.test:443", true},
      {"https://api.pardenvale.test/", "api.pardenvale.test:8443", false},
      {"https://api.pardenvale.test:8443/", "api.pardenvale.test:8443", true},
      {"http://api.pardenvale.test/", "api.pardenvale.test:80", true},
      {"https://192.0.2.10/", "192.0.2.10", true},
      {"https://192.0.2.10:8443/", "192.0.2.10:8443", true},
      {"https://192.0.2.10/", "192.0.2.11", false},
      {"https://192.0.2.10/", "192.0.2.0/24", true},
      {"https://192.0.2.10/", "192.0.2.8/30", true},
      {"https://192.0.2.10/", "192.0.2.12/30", false},
      {"https://192.0.2.10/", "0.0.0.0/0", true},
      {"https://192.0.2.10/", "192.0.2.0/33", false},
      {"https://192.0.2.10/", "192.0.2.0/x", false},
      {"https://198.51.100.7/", "198.51.100.0/25", true},
      {"https://[2001:db8::5]/", "2001:db8::5", true},
      {"https://[2001:db8::5]/", "2001:DB8:0:0::5", true},
      {"https://[2001:db8::5]/", "[2001:db8::5]:443", true},
      {"https://[2001:db8::5]/", "[2001:db8::5]:8443", false},
      {"https://[2001:db8::5]/", "2001:db8::/32", true},
      {"https://[2001:db8::5]/", "2001:db9::/32", false},
      {"https://[2001:db8::5]/", "192.0.2.0/24", false},
      // Names are never resolved, so an address range does not cover them.
      {"https://api.pardenvale.test/", "0.0.0.0/0", false},
      // The text of an address is no name: domain entries never match it.
      {"https://192.0.2.10/", "2.10", false},
      {"https://192.0.2.10/", ".0.2.10", false},
      {"https://[2001:db8::5]/", "db8::5", false},
      // A zone names an interface; the address is the same without it.
      {"https://[fe80::1%25eth0]/", "fe80::1", true},
      {"https://[fe80::1%25eth0]:8443/", "[fe80::1]:8443", true},
      {"https://[fe80::1%25eth0]/", "fe80::/10", true},
      {"https://[fe80::1%25eth0]/", "fe80::2", false},
      {"https://[fe80::1%25eth0]/", "eth0", false},
  };
  for (const ExclusionCase& c : cases) {
    // Many rows share a URL, so the trace adds the exclusion list to tell them apart.
    SCOPED_TRACE(c.url + " with NO_PROXY=" + c.noProxy);
    Result<Url> url = parseUrl(c.url);
    ASSERT_TRUE(url.ok());
    std::string proxy = "http://proxy.test:3128";
    // Both proxy variables are set because the table mixes http and https URLs; without HTTP_PROXY
    // the http row would be direct whatever its exclusion said.
    Environment environment{{"HTTPS_PROXY", proxy}, {"HTTP_PROXY", proxy}, {"NO_PROXY", c.noProxy}};
    Result<std::string> chosen = proxyFor(*url, fakeEnvironment(environment));
    ASSERT_TRUE(chosen.ok());
    EXPECT_EQ(*chosen, c.direct ? "" : proxy);
  }
}

TEST(ProxyFor, ReadsLowerCaseNoProxyOnlyWhenTheUpperCaseOneIsUnset) {
  Result<Url> url = parseUrl("https://api.pardenvale.test/");
  ASSERT_TRUE(url.ok());
  const std::string proxy = "http://proxy.test:3128";
  // With NO_PROXY unset the lower-case list applies, and its pardenvale.test covers the api host
  // below it.
  Result<std::string> lower =
      proxyFor(*url, fakeEnvironment({{"HTTPS_PROXY", proxy}, {"no_proxy", "pardenvale.test"}}));
  ASSERT_TRUE(lower.ok());
  EXPECT_EQ(*lower, "");
  // The two lists are not merged. The lower-case * would exclude every host, so getting the proxy
  // back shows that it was not consulted.
  Result<std::string> upper = proxyFor(
      *url,
      fakeEnvironment({{"HTTPS_PROXY", proxy}, {"NO_PROXY", "other.test"}, {"no_proxy", "*"}}));
  ASSERT_TRUE(upper.ok());
  EXPECT_EQ(*upper, proxy);
}

// Refusal takes three things together: an http URL, a non-empty REQUEST_METHOD and a non-empty
// upper-case HTTP_PROXY. Each of the last three rows lacks one of them.
TEST(ProxyFor, RefusesHttpProxyInACgiEnvironment) {
  struct CgiCase {
    std::string url;
    Environment environment;
    bool refused;
  };
  // The loopback row is refused although it would otherwise connect directly, because proxyFor
  // makes this check before it looks at the host. The lower-case variable passes: a CGI server
  // turns request headers into upper-case HTTP_ names.
  const CgiCase cases[] = {
      {"http://api.pardenvale.test/",
       {{"REQUEST_METHOD", "GET"}, {"HTTP_PROXY", "p.test:1"}},
       true},
      {"http://127.0.0.1:8080/", {{"REQUEST_METHOD", "GET"}, {"HTTP_PROXY", "p.test:1"}}, true},
      {"http://api.pardenvale.test/",
       {{"REQUEST_METHOD", "GET"}, {"http_proxy", "p.test:1"}},
       false},
      {"http://api.pardenvale.test/", {{"HTTP_PROXY", "p.test:1"}}, false},
      {"https://api.pardenvale.test/",
       {{"REQUEST_METHOD", "GET"}, {"HTTP_PROXY", "p.test:1"}},
       false},
  };
  for (const CgiCase& c : cases) {
    SCOPED_TRACE(c.url);
    Result<Url> url = parseUrl(c.url);
    ASSERT_TRUE(url.ok());
    Result<std::string> proxy = proxyFor(*url, fakeEnvironment(c.environment));
    // Compares just whether the lookup was refused; which proxy the other rows get is not checked
    // here.
    EXPECT_EQ(!proxy.ok(), c.refused);
    if (!proxy.ok()) {
      EXPECT_TRUE(proxy.error().is(errProxyInCgi));
    }
  }
}

}  // namespace
}  // namespace pv
