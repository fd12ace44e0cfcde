#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "client/http.h"
#include "core/getenv.h"

namespace pv {

// How long the default transport waits for a connection and for its TLS
// handshake; the end of the exchange's time limit bounds both as well.
struct ConnectLimits {
  // Name resolution and TCP connection, a proxy tunnel included. Running out
  // of it is errTimeout.
  std::chrono::milliseconds connect{30'000};
  // Each TLS handshake: with an https proxy, counted from the TCP connection
  // to it, and with the server. Running out of it is a plain failure.
  std::chrono::milliseconds handshake{10'000};
};

// The default transport on libcurl: TLS verified against the system's roots
// (or SSL_CERT_FILE / SSL_CERT_DIR), HTTP/2 over ALPN, gzip, no cookies, never
// following redirects itself, and proxies chosen from the environment read
// through `getenv`. A connection the server leaves open is kept for the
// transport's next exchange with the same origin through the same proxy.
std::unique_ptr<Transport> makeDefaultTransport(Getenv getenv, ConnectLimits limits = {});

}  // namespace pv
