#pragma once

#include <memory>

#include "client/http.h"
#include "core/invocation.h"

namespace pv {

// The default transport on libcurl: TLS verified against the system's roots
// (or SSL_CERT_FILE / SSL_CERT_DIR), HTTP/2 over ALPN, gzip, no cookies, never
// following redirects itself, and proxies chosen from the environment read
// through `getenv`.
std::unique_ptr<Transport> makeDefaultTransport(Getenv getenv);

}  // namespace pv
