/*
 * Checks which follow-up requests checkRedirect lets through and which Authorization header they
 * then carry. The table test builds a history of sent requests, resolves a location against the
 * first URL and hands both to checkRedirect. The history carries "Bearer key" and the follow-up
 * starts with "Bearer stale", so the header left afterwards shows whether it was replaced. The
 * other tests cover repeated headers and the identity and wording of the refusals.
 */
#include "client/redirect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pv {
namespace {

// A bad URL is recorded as a failure, and an empty Url lets the caller go on. A fatal ASSERT can't
// be used here, because it needs a function that returns void.
Url mustParse(const std::string& text) {
  auto url = parseUrl(text);
  EXPECT_TRUE(url.ok()) << text;
  return url.ok() ? *url : Url{};
}

HttpRequest request(Url url, const std::string& authorization) {
  HttpRequest req;
  req.url = std::move(url);
  req.headers.set("Accept", "application/json");
  req.headers.set("Authorization", authorization);
  return req;
}

// The requests already sent (at least one): the first and same-origin follow-ups.
std::vector<HttpRequest> sent(const std::string& first, std::size_t count) {
  // Identical copies are enough, since checkRedirect looks only at the first request and at how
  // many there are.
  return std::vector<HttpRequest>(count, request(mustParse(first), "Bearer key"));
}

// One row of the table: `sent` is the number of requests before the follow-up, and `outcome`
// points to one of the shared errors in the header, which is matched by identity rather than by
// text.
struct Redirect {
  std::string first;
  std::string location;  // resolved against the first request's URL
  std::size_t sent;
  const Error* outcome;  // null when the follow-up may go
};

TEST(CheckRedirect, KeepsTheExchangeWithinTheFirstOrigin) {
  // Ports: none, ":" and ":443" are equal for https, but ":0443" differs because ports are
  // compared as text. Names: the two bytes of a capital A umlaut fold to the small one, while
  // sharp s does not fold to "ss". That literal is split after \x9F because the "e" would
  // otherwise be read as part of the hex escape. Limit: with 9 sent the follow-up is the tenth and
  // may go; with 10 it is refused.
  const std::vector<Redirect> cases = {
      // Downgrade is tested first.
      {"https://192.0.2.10/p", "http://192.0.2.10/p", 1, &errRedirectDowngrade},
      {"https://192.0.2.10/p", "http://198.51.100.7/p", 1, &errRedirectDowngrade},
      {"https://192.0.2.10/p", "http://192.0.2.10/p", 10, &errRedirectDowngrade},
      // Scheme, host name and effective port make the origin.
      {"http://localhost:8080/p", "https://localhost:8080/p", 1, &errRedirectOrigin},
      {"https://192.0.2.10/p", "https://192.0.2.10:443/q", 1, nullptr},
      {"https://192.0.2.10:443/p", "https://192.0.2.10/q", 1, nullptr},
      {"https://192.0.2.10:8080/p", "https://192.0.2.10/q", 1, &errRedirectOrigin},
      {"https://192.0.2.10/p", "https://192.0.2.10:0443/q", 1, &errRedirectOrigin},
      {"https://192.0.2.10/p", "https://192.0.2.10:/q", 1, nullptr},
      {"http://localhost:8080/p", "http://LOCALHOST:8080/q", 1, nullptr},
      {"http://localhost/p", "http://localhost:80/q", 1, nullptr},
      {"http://localhost/p", "http://localhost:8080/q", 1, &errRedirectOrigin},
      {"https://192.0.2.10/p", "HTTPS://192.0.2.10/q", 1, nullptr},
      {"https://192.0.2.10/p", "https://198.51.100.7/p", 1, &errRedirectOrigin},
      {"https://\xC3\x84RGER.example/p", "https://\xC3\xA4rger.example/q", 1, nullptr},
      {"https://stra\xC3\x9F"
       "e.example/p",
       "https://strasse.example/q", 1, &errRedirectOrigin},
      // Names are compared as written, never resolved.
      {"http://127.0.0.1:8080/p", "http://localhost:8080/p", 1, &errRedirectOrigin},
      {"https://[::1]:8443/p", "https://[0:0:0:0:0:0:0:1]:8443/q", 1, &errRedirectOrigin},
      {"https://[::1]:8443/p", "https://[::1]:8443/q", 1, nullptr},
      // User info, even empty, and opaque targets leave the origin.
      {"https://192.0.2.10/p", "https://u@192.0.2.10/q", 1, &errRedirectOrigin},
      {"https://192.0.2.10/p", "https://@192.0.2.10/q", 1, &errRedirectOrigin},
      {"https://192.0.2.10/p", "//u:pw@192.0.2.10/q", 1, &errRedirectOrigin},
      {"https://192.0.2.10/p", "https:192.0.2.10/q", 1, &errRedirectOrigin},
      // Relative references resolve against the request that drew the redirect.
      {"https://192.0.2.10/p", "/q", 1, nullptr},
      {"https://192.0.2.10/a/p", "../q?x=1", 1, nullptr},
      {"https://192.0.2.10/p", "//198.51.100.7/q", 1, &errRedirectOrigin},
      // At most ten requests, the first included; origin is tested before the limit.
      {"https://192.0.2.10/p", "https://192.0.2.10/q", 9, nullptr},
      {"https://192.0.2.10/p", "https://192.0.2.10/q", 10, &errTooManyRedirects},
      {"https://192.0.2.10/p", "https://192.0.2.10/q", 11, &errTooManyRedirects},
      {"https://192.0.2.10/p", "https://198.51.100.7/p", 10, &errRedirectOrigin},
  };
  for (const Redirect& row : cases) {
    SCOPED_TRACE(row.first + " -> " + row.location + " after " + std::to_string(row.sent));
    const std::vector<HttpRequest> via = sent(row.first, row.sent);
    auto target = resolveReference(via.front().url, row.location);
    ASSERT_TRUE(target.ok());
    HttpRequest next = request(*target, "Bearer stale");
    const Status status = checkRedirect(next, via);
    if (row.outcome == nullptr) {
      ASSERT_TRUE(status.ok()) << status.error().message();
      EXPECT_EQ(next.headers.get("Authorization"), "Bearer key");
    } else {
      ASSERT_FALSE(status.ok());
      EXPECT_TRUE(status.error().is(*row.outcome)) << status.error().message();
      // A refusal returns before the header is set, so the follow-up is left as it was.
      EXPECT_EQ(next.headers.get("Authorization"), "Bearer stale");
    }
  }
}

TEST(CheckRedirect, GivesTheFollowUpTheFirstAuthorizationOnly) {
  std::vector<HttpRequest> via = sent("https://192.0.2.10/p", 1);
  // The first request now has two values, and the second request below has another. Only "Bearer
  // key", the first value of the first request, may reach the follow-up.
  via.front().headers.add("Authorization", "Bearer second");
  via.push_back(request(mustParse("https://192.0.2.10/q"), "Bearer changed"));
  HttpRequest next;
  next.url = mustParse("https://192.0.2.10/r");
  // Two stale values under different spellings of the name: setting the header must replace both,
  // not just the one spelled the same way.
  next.headers.add("Authorization", "Bearer stale");
  next.headers.add("authorization", "Bearer stale too");
  next.headers.set("Accept", "application/json");

  ASSERT_TRUE(checkRedirect(next, via).ok());
  std::vector<std::string> authorizations;
  // Goes through the whole list, because get gives a single value and would hide a stale header
  // left beside the new one.
  for (const HttpHeader& header : next.headers.all()) {
    if (header.name == "Authorization" || header.name == "authorization") {
      authorizations.push_back(header.value);
    }
  }
  EXPECT_EQ(authorizations, std::vector<std::string>{"Bearer key"});
  EXPECT_EQ(next.headers.get("Accept"), "application/json");
}

TEST(CheckRedirect, RefusalsKeepTheirIdentityThroughWrapping) {
  HttpRequest next = request(mustParse("http://192.0.2.10/p"), "Bearer stale");
  const Status status = checkRedirect(next, sent("https://192.0.2.10/p", 1));
  ASSERT_FALSE(status.ok());
  // Callers can add context to a refusal and still tell which one it was; the second check shows
  // that wrapping does not make it match a different refusal.
  const Error wrapped = status.error().wrap("transfer failed");
  EXPECT_TRUE(wrapped.is(errRedirectDowngrade));
  EXPECT_FALSE(wrapped.is(errRedirectOrigin));
  EXPECT_EQ(status.error().message(), "redirect blocked: HTTPS downgrade");
  EXPECT_EQ(errRedirectOrigin.message(),
            "redirect blocked: destination is outside the original origin");
  EXPECT_EQ(errTooManyRedirects.message(), "redirect blocked: too many redirects");
}

}  // namespace
}  // namespace pv
