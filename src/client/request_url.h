#pragma once

#include "core/invocation.h"
#include "core/result.h"
#include "url/url.h"

namespace pv {

// The URL of the invocation's one request, or a refusal of its base URL:
// an absolute http(s) URL without credentials, query or fragment is required,
// and plain http only towards "localhost" or a loopback IP literal.
Result<Url> recordingsURL(const Invocation& invocation);

}  // namespace pv
