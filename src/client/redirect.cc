#include "client/redirect.h"

#include "unicode/unicode.h"

namespace pv {

namespace {

// Scheme, host name (by simple case folding) and effective port, compared as
// text and never as resolved addresses; user info and opaque targets never
// count as the same origin.
bool sameOrigin(const Url& first, const Url& next) {
  return next.scheme == first.scheme && equalFold(next.hostname(), first.hostname()) &&
         effectivePort(next) == effectivePort(first) && !next.hasUserInfo && next.opaque.empty();
}

}  // namespace

Status checkRedirect(HttpRequest& next, const std::vector<HttpRequest>& via) {
  const HttpRequest& first = via.front();
  if (first.url.scheme == "https" && next.url.scheme == "http") return errRedirectDowngrade;
  if (!sameOrigin(first.url, next.url)) return errRedirectOrigin;
  // Ten requests, the first included, are the most an exchange may send.
  if (via.size() >= 10) return errTooManyRedirects;
  if (first.headers.has("Authorization")) {
    next.headers.set("Authorization", first.headers.get("Authorization"));
  }
  return {};
}

}  // namespace pv
