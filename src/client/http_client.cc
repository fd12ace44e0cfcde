#include "client/http_client.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/ascii.h"

namespace pv {

namespace {

// The Location to follow, or nothing when the response is final. An empty
// Location would lead back to the same URL, so it counts as none.
std::optional<std::string> redirectLocation(const HttpResponse& response) {
  constexpr std::array<int, 5> followed = {301, 302, 303, 307, 308};
  if (std::find(followed.begin(), followed.end(), response.status) == followed.end()) {
    return std::nullopt;
  }
  std::string location(ascii::trimBlanks(response.headers.get("Location")));
  if (location.empty()) return std::nullopt;
  return location;
}

// Every follow-up is a GET without body that carries the first request's
// headers, whatever the method of the request that drew the redirect. The
// credential is left out: a follow-up carries it only when the hook, which
// knows where the follow-up goes, gives it back.
Result<HttpRequest> followUp(const HttpRequest& first, const HttpRequest& previous,
                             const std::string& location) {
  Result<Url> target = resolveReference(previous.url, location);
  if (!target.ok()) return errBadLocation;
  HttpRequest next{"GET", std::move(*target), first.headers};
  next.headers.remove("Authorization");
  return next;
}

}  // namespace

HttpClient::HttpClient(Transport& transport, std::chrono::nanoseconds limit, RedirectHook hook)
    : transport_(transport), limit_(limit), hook_(std::move(hook)) {}

Result<HttpResponse> HttpClient::send(const HttpRequest& request) {
  const TimeLimitEnd limitEnd = Clock::now() + std::chrono::duration_cast<Clock::duration>(limit_);
  std::vector<HttpRequest> sent;
  HttpRequest next = request;
  while (true) {
    Result<HttpResponse> response = transport_.roundTrip(next, limitEnd);
    if (!response.ok()) return response;
    sent.push_back(std::move(next));
    std::optional<std::string> location = redirectLocation(*response);
    if (!location) return response;
    // A redirect's body is never read: closing it now frees its connection
    // before the hook runs or the follow-up goes out.
    response->body.reset();
    Result<HttpRequest> followed = followUp(sent.front(), sent.back(), *location);
    if (!followed.ok()) return followed.error();
    next = std::move(*followed);
    if (Status allowed = hook_(next, sent); !allowed.ok()) return allowed.error();
  }
}

}  // namespace pv
