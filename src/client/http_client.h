#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include "client/http.h"
#include "core/result.h"

namespace pv {

// A redirect whose Location is not a URL reference.
inline const Error errBadLocation{"redirect location is not a valid URL"};

// Asked before each redirect is followed, with the follow-up (which it may
// change) and the requests already sent, oldest first.
using RedirectHook = std::function<Status(HttpRequest& next, const std::vector<HttpRequest>& via)>;

// Sends a request through a transport and follows redirects itself: 301, 302,
// 303, 307 and 308 with a non-empty Location, each follow-up vetted by the
// hook, all within one time limit that also covers reading the body. A
// follow-up has the first request's headers but its Authorization, which the
// hook may give it.
class HttpClient {
 public:
  HttpClient(Transport& transport, std::chrono::nanoseconds limit, RedirectHook hook);

  // The final response, or the error that ended the exchange; a refusal by the
  // hook is found in the error with Error::is, and so is errTimeout.
  Result<HttpResponse> send(const HttpRequest& request);

 private:
  Transport& transport_;
  std::chrono::nanoseconds limit_;
  RedirectHook hook_;
};

}  // namespace pv
