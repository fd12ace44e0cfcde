#pragma once

#include <string>
#include <vector>

#include "client/http.h"
#include "core/result.h"
#include "url/url.h"

namespace pv {

inline const Error errRedirectDowngrade{"redirect blocked: HTTPS downgrade"};
inline const Error errRedirectOrigin{
    "redirect blocked: destination is outside the original origin"};
inline const Error errTooManyRedirects{"redirect blocked: too many redirects"};

// Decides whether the follow-up `next` may be sent after the requests in
// `via` (oldest first, never empty); when it may, gives it the first
// request's Authorization header.
Status checkRedirect(HttpRequest& next, const std::vector<HttpRequest>& via);

}  // namespace pv
