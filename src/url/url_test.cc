/*
 * Exercises parsing, writing and resolving of URLs through tables of texts and expected results.
 * The parse test compares each component, while the writing and resolving tests compare the text
 * from toString, so a fault in parseUrl can surface there too. One test fills a Url by hand
 * instead, which lets path and rawPath disagree. Results are asserted to be ok before they are
 * dereferenced, and SCOPED_TRACE names the failing row.
 */
#include "url/url.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pv {
namespace {

// Expected components of one text. host keeps the port and the brackets, while hostname and port
// are what the methods derive from it: "[::1]:9000" gives "::1" and "9000".
struct Parsed {
  std::string text;
  std::string scheme;
  std::string opaque;
  bool hasUserInfo;
  std::string userInfo;
  std::string host;
  std::string hostname;
  std::string port;
  std::string rawPath;
  std::string path;
  bool forceQuery;
  std::string rawQuery;
  std::string fragment;
};

TEST(ParseUrl, SplitsComponentsAsWritten) {
  const std::vector<Parsed> cases = {
      {"https://192.0.2.10", "https", "", false, "", "192.0.2.10", "192.0.2.10", "", "", "", false,
       "", ""},
      {"HTTPS://192.0.2.10/", "https", "", false, "", "192.0.2.10", "192.0.2.10", "", "/", "/",
       false, "", ""},
      {"hTtP://LocalHost:8080/Base", "http", "", false, "", "LocalHost:8080", "LocalHost", "8080",
       "/Base", "/Base", false, "", ""},
      {"https://u:p@192.0.2.10:8080/a%2Fb?x=1&y=%41#frag%20x", "https", "", true, "u:p",
       "192.0.2.10:8080", "192.0.2.10", "8080", "/a%2Fb", "/a/b", false, "x=1&y=%41", "frag x"},
      {"https://@192.0.2.10", "https", "", true, "", "192.0.2.10", "192.0.2.10", "", "", "", false,
       "", ""},
      {"https://a@b@192.0.2.10/", "https", "", true, "a@b", "192.0.2.10", "192.0.2.10", "", "/",
       "/", false, "", ""},
      {"https://192.0.2.10/?", "https", "", false, "", "192.0.2.10", "192.0.2.10", "", "/", "/",
       true, "", ""},
      {"https://192.0.2.10/#", "https", "", false, "", "192.0.2.10", "192.0.2.10", "", "/", "/",
       false, "", ""},
      {"https://192.0.2.10/p?#f", "https", "", false, "", "192.0.2.10", "192.0.2.10", "", "/p",
       "/p", true, "", "f"},
      {"https://192.0.2.10/p?a?b#c#d", "https", "", false, "", "192.0.2.10", "192.0.2.10", "", "/p",
       "/p", false, "a?b", "c#d"},
      {"https://192.0.2.10/p#?q", "https", "", false, "", "192.0.2.10", "192.0.2.10", "", "/p",
       "/p", false, "", "?q"},
      {"https://192.0.2.10?q", "https", "", false, "", "192.0.2.10", "192.0.2.10", "", "", "",
       false, "q", ""},
      {"https:192.0.2.10", "https", "192.0.2.10", false, "", "", "", "", "", "", false, "", ""},
      {"mailto:someone@example.com?subject=x", "mailto", "someone@example.com", false, "", "", "",
       "", "", "", false, "subject=x", ""},
      {"a+b.c-d:rest", "a+b.c-d", "rest", false, "", "", "", "", "", "", false, "", ""},
      {"https://[::1]:9000/x", "https", "", false, "", "[::1]:9000", "::1", "9000", "/x", "/x",
       false, "", ""},
      {"https://[::1]", "https", "", false, "", "[::1]", "::1", "", "", "", false, "", ""},
      {"https://[fe80::1%25en0]:8080", "https", "", false, "", "[fe80::1%25en0]:8080",
       "fe80::1%25en0", "8080", "", "", false, "", ""},
      {"http://localhost:/", "http", "", false, "", "localhost:", "localhost", "", "/", "/", false,
       "", ""},
      {"https://:443", "https", "", false, "", ":443", "", "443", "", "", false, "", ""},
      {"https://", "https", "", false, "", "", "", "", "", "", false, "", ""},
      {"https://192.0.2.10/a b/", "https", "", false, "", "192.0.2.10", "192.0.2.10", "", "/a b/",
       "/a b/", false, "", ""},
      {"https://192.0.2.10/%C3%bc+x", "https", "", false, "", "192.0.2.10", "192.0.2.10", "",
       "/%C3%bc+x", "/\xC3\xBC+x", false, "", ""},
      {"https://\xC3\xBC.example/", "https", "", false, "", "\xC3\xBC.example", "\xC3\xBC.example",
       "", "/", "/", false, "", ""},
      {"https://%C3%BC.example/", "https", "", false, "", "%C3%BC.example", "%C3%BC.example", "",
       "/", "/", false, "", ""},
      {"192.0.2.10/api", "", "", false, "", "", "", "", "192.0.2.10/api", "192.0.2.10/api", false,
       "", ""},
      {"/q?x=1", "", "", false, "", "", "", "", "/q", "/q", false, "x=1", ""},
      {"//198.51.100.7:8443/p", "", "", false, "", "198.51.100.7:8443", "198.51.100.7", "8443",
       "/p", "/p", false, "", ""},
      {"../a/./b", "", "", false, "", "", "", "", "../a/./b", "../a/./b", false, "", ""},
      {"./a:b", "", "", false, "", "", "", "", "./a:b", "./a:b", false, "", ""},
      {"", "", "", false, "", "", "", "", "", "", false, "", ""},
  };
  for (const Parsed& want : cases) {
    SCOPED_TRACE(want.text);
    auto url = parseUrl(want.text);
    ASSERT_TRUE(url.ok()) << url.error().message();
    EXPECT_EQ(url->scheme, want.scheme);
    EXPECT_EQ(url->opaque, want.opaque);
    EXPECT_EQ(url->hasUserInfo, want.hasUserInfo);
    EXPECT_EQ(url->userInfo, want.userInfo);
    EXPECT_EQ(url->host, want.host);
    // hostname() strips brackets but decodes nothing: "[fe80::1%25en0]:8080" gives
    // "fe80::1%25en0".
    EXPECT_EQ(url->hostname(), want.hostname);
    EXPECT_EQ(url->port(), want.port);
    EXPECT_EQ(url->rawPath, want.rawPath);
    EXPECT_EQ(url->path, want.path);
    // Tells "/?" from "/": rawQuery is empty for both, and toString needs the flag to write the
    // "?" back.
    EXPECT_EQ(url->forceQuery, want.forceQuery);
    EXPECT_EQ(url->rawQuery, want.rawQuery);
    EXPECT_EQ(url->fragment, want.fragment);
  }
}

TEST(ParseUrl, RefusesMalformedText) {
  const std::vector<std::string> cases = {
      // Control bytes, anywhere.
      std::string("https://192.0.2.10/\x00", 20),
      "https://192.0.2.10/\x01",
      "https://192.0.2.10/a\tb",
      "https://192.0.2.10/a\nb",
      "https://192.0.2.10\r",
      "https://192.0.2.10/\x7F",
      "https://192.0.2.10/#\x1F",
      // Malformed escapes, in every component.
      "https://192.0.2.10/%zz",
      "https://192.0.2.10/%4",
      "https://192.0.2.10/100%",
      "https://192.0.2.10/?q=%g1",
      "https://192.0.2.10/#%",
      "https://u%@192.0.2.10/",
      "https:%zz",
      // Ports with anything but digits.
      "https://192.0.2.10:80a",
      "https://192.0.2.10:-1",
      "https://192.0.2.10: 80",
      "https://[::1]:x",
      // No trimming: a space before or after the text, or in the host.
      " https://192.0.2.10",
      "https://192.0.2.10 ",
      "https://192.0.2.10/ ",
      "https://192.0.2.10 /",
      "https://a b/",
      // Characters a host may not hold.
      "https://a<b/",
      "https://a>b/",
      "https://a\"b/",
      "https://a\\b/",
      "https://a{b}/",
      "https://a|b/",
      "https://a^b/",
      "https://a`b/",
      "https://a[b]/",
      "https://a:b:80/",
      "https://a%2Fb/",
      "https://a%zz/",
      // Malformed IPv6 literals.
      "https://[::1",
      "https://[::1]x",
      "https://[not-ip]/",
      "https://[127.0.0.1]/",
      "https://[::1%en0]/",
      "https://[::1%25]/",
      // Malformed user info.
      "https://u v@192.0.2.10/",
      "https://u[x]@192.0.2.10/",
      // A scheme that is empty, or a relative path that would read as one.
      "://192.0.2.10",
      "1a:b",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parseUrl(text).ok());
  }
}

TEST(UrlToString, WritesTheSchemeLowerCaseAndThePathEscaped) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://192.0.2.10", "https://192.0.2.10"},
      {"HTTPS://192.0.2.10:8080/a%2Fb?x=1#f", "https://192.0.2.10:8080/a%2Fb?x=1#f"},
      {"https://192.0.2.10/a b/", "https://192.0.2.10/a%20b/"},
      {"https://192.0.2.10/\xC3\xBC", "https://192.0.2.10/%C3%BC"},
      {"https://192.0.2.10/?", "https://192.0.2.10/?"},
      {"https://192.0.2.10/#", "https://192.0.2.10/"},
      {"https://192.0.2.10/p#a%20b/?c", "https://192.0.2.10/p#a%20b/?c"},
      {"https://@192.0.2.10/", "https://@192.0.2.10/"},
      {"https://u:p@[::1]:9000", "https://u:p@[::1]:9000"},
      {"https:opaque?q", "https:opaque?q"},
      {"https://192.0.2.10/?a #", "https://192.0.2.10/?a #"},
      {"https:opaque #", "https:opaque #"},
      {"/rel?x", "/rel?x"},
      {"//192.0.2.10/p", "//192.0.2.10/p"},
      {"////192.0.2.10/p", "////192.0.2.10/p"},
  };
  for (const auto& [text, want] : cases) {
    SCOPED_TRACE(text);
    auto url = parseUrl(text);
    ASSERT_TRUE(url.ok());
    EXPECT_EQ(url->toString(), want);
  }
}

TEST(UrlToString, PrefersTheRawPathOnlyWhileItMatchesThePath) {
  Url url;
  url.scheme = "https";
  url.host = "192.0.2.10";
  url.rawPath = "/a%2Fb";
  url.path = "/a/b";
  // rawPath decodes to "/a/b", equal to path, so the written "%2F" is kept.
  EXPECT_EQ(url.toString(), "https://192.0.2.10/a%2Fb");
  // rawPath no longer decodes to path, so toString ignores it and escapes path afresh.
  url.path = "/a b";
  EXPECT_EQ(url.toString(), "https://192.0.2.10/a%20b");
  url.rawPath.clear();
  // Escaping keeps ":", and with scheme and host cleared nothing stands in front, so "x:y" would
  // read as scheme "x" without the "./".
  url.path = "x:y";
  url.scheme.clear();
  url.host.clear();
  EXPECT_EQ(url.toString(), "./x:y");
}

TEST(ResolveReference, FollowsTheRfcExamples) {
  // The reference resolution examples of RFC 3986 section 5.4.
  const auto base = parseUrl("http://a/b/c/d;p?q");
  ASSERT_TRUE(base.ok());
  // For "../g", the base path "/b/c/d;p" is cut after its last "/" and joined to "/b/c/../g"; the
  // ".." then drops "/c" and leaves "/b/g". Surplus ".." segments find nothing to drop, so
  // "../../../../g" still gives "/g". An empty reference keeps path and query, "?y" replaces the
  // query, and "g" discards it. "http:g" has its own scheme and takes nothing from the base.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g#s", "http://a/b/c/g#s"},
      {"g?y#s", "http://a/b/c/g?y#s"},
      {";x", "http://a/b/c/;x"},
      {"g;x", "http://a/b/c/g;x"},
      {"g;x?y#s", "http://a/b/c/g;x?y#s"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"./", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../", "http://a/"},
      {"../../g", "http://a/g"},
      {"../../../g", "http://a/g"},
      {"../../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {".g", "http://a/b/c/.g"},
      {"g..", "http://a/b/c/g.."},
      {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"},
      {"./g/.", "http://a/b/c/g/"},
      {"g/./h", "http://a/b/c/g/h"},
      {"g/../h", "http://a/b/c/h"},
      {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {"g?y/./x", "http://a/b/c/g?y/./x"},
      {"g?y/../x", "http://a/b/c/g?y/../x"},
      {"g#s/./x", "http://a/b/c/g#s/./x"},
      {"g#s/../x", "http://a/b/c/g#s/../x"},
      {"http:g", "http:g"},
  };
  for (const auto& [reference, want] : cases) {
    SCOPED_TRACE(reference);
    auto resolved = resolveReference(*base, reference);
    ASSERT_TRUE(resolved.ok());
    EXPECT_EQ(resolved->toString(), want);
  }
}

// rawPath and path are both expected because the text shows just the escaped form: "a%2Fb%20c" in
// rawPath stands beside "a/b c" in path.
struct Resolution {
  std::string reference;
  std::string text;
  std::string host;
  std::string rawPath;
  std::string path;
};

TEST(ResolveReference, ResolvesRedirectLocations) {
  const auto base =
      parseUrl("https://192.0.2.10/pardenvale/open/v1/recordings/r1?includeWords=true");
  ASSERT_TRUE(base.ok());
  // For "../../v2/./x/../y", the first two ".." drop "/recordings" and "/v1" from the base
  // directory, and the last drops "/x". Dot segments are removed before decoding, so "%2E%2E"
  // survives in rawPath and path then holds "/../x". The resolved rawPath is stored in escaped
  // form, which is why the space in "a%2Fb c" shows there as "%20".
  const std::vector<Resolution> cases = {
      // Relative and absolute-path references keep the base's authority.
      {"r2", "https://192.0.2.10/pardenvale/open/v1/recordings/r2", "192.0.2.10",
       "/pardenvale/open/v1/recordings/r2", "/pardenvale/open/v1/recordings/r2"},
      {"/q", "https://192.0.2.10/q", "192.0.2.10", "/q", "/q"},
      {"../../v2/./x/../y?a=1", "https://192.0.2.10/pardenvale/open/v2/y?a=1", "192.0.2.10",
       "/pardenvale/open/v2/y", "/pardenvale/open/v2/y"},
      {"?page=2", "https://192.0.2.10/pardenvale/open/v1/recordings/r1?page=2", "192.0.2.10",
       "/pardenvale/open/v1/recordings/r1", "/pardenvale/open/v1/recordings/r1"},
      // Escapes are kept, and an escaped dot is no dot segment.
      {"a%2Fb c", "https://192.0.2.10/pardenvale/open/v1/recordings/a%2Fb%20c", "192.0.2.10",
       "/pardenvale/open/v1/recordings/a%2Fb%20c", "/pardenvale/open/v1/recordings/a/b c"},
      {"%2E%2E/x", "https://192.0.2.10/pardenvale/open/v1/recordings/%2E%2E/x", "192.0.2.10",
       "/pardenvale/open/v1/recordings/%2E%2E/x", "/pardenvale/open/v1/recordings/../x"},
      // Network-path references take the base's scheme only.
      {"//198.51.100.7:8443/p/../q", "https://198.51.100.7:8443/q", "198.51.100.7:8443", "/q",
       "/q"},
      {"//u@192.0.2.10/q", "https://u@192.0.2.10/q", "192.0.2.10", "/q", "/q"},
      // Absolute references stand on their own, dot segments removed.
      {"http://198.51.100.7/a/./b/../c", "http://198.51.100.7/a/c", "198.51.100.7", "/a/c", "/a/c"},
      {"HTTPS://192.0.2.10:443", "https://192.0.2.10:443", "192.0.2.10:443", "", ""},
  };
  for (const Resolution& want : cases) {
    SCOPED_TRACE(want.reference);
    auto resolved = resolveReference(*base, want.reference);
    ASSERT_TRUE(resolved.ok()) << resolved.error().message();
    EXPECT_EQ(resolved->toString(), want.text);
    EXPECT_EQ(resolved->host, want.host);
    EXPECT_EQ(resolved->rawPath, want.rawPath);
    EXPECT_EQ(resolved->path, want.path);
  }
}

TEST(ResolveReference, FailsWhenTheReferenceDoesNotParse) {
  const auto base = parseUrl("https://192.0.2.10/p");
  ASSERT_TRUE(base.ok());
  // Each text fails in parseUrl, whose error resolveReference returns before it looks at the base.
  for (const std::string reference :
       {"https://192.0.2.10:x/", "/a%zz", "/a\x01", "https://a b/", "://x", "1a:b"}) {
    SCOPED_TRACE(reference);
    EXPECT_FALSE(resolveReference(*base, reference).ok());
  }
}

TEST(EffectivePort, FallsBackToTheSchemeDefault) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://192.0.2.10", "443"},
      {"http://192.0.2.10", "80"},
      {"https://192.0.2.10:8443", "8443"},
      {"http://localhost:", "80"},
      {"https://[::1]", "443"},
      {"https://[::1]:0443", "0443"},
      {"ftp://192.0.2.10", "80"},
  };
  for (const auto& [text, port] : cases) {
    SCOPED_TRACE(text);
    Result<Url> url = parseUrl(text);
    ASSERT_TRUE(url.ok());
    EXPECT_EQ(effectivePort(*url), port);
  }
}

}  // namespace
}  // namespace pv
