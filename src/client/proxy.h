#pragma once

#include <string>

#include "core/getenv.h"
#include "core/result.h"
#include "url/url.h"

namespace pv {

// In a CGI program HTTP_PROXY may come from the "Proxy" header of the request
// that started it, so it is never trusted there.
inline const Error errProxyInCgi{"refusing to use HTTP_PROXY in a CGI environment"};

// The proxy for a request to `url` as the environment read through `getenv`
// names it: a URL for libcurl, or empty text to connect directly.
Result<std::string> proxyFor(const Url& url, const Getenv& getenv);

}  // namespace pv
