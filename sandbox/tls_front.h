#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "core/result.h"

namespace pv::sandbox {

// nghttpx (Debian's nghttp2-proxy) in front of the sandbox for https: it holds
// the certificate, offers HTTP/2 and HTTP/1.1 through ALPN and passes each
// request on to the sandbox's own plain HTTP/1.1 listener.
//
// cpp-httplib speaks no HTTP/2. A proxy keeps every behaviour of the sandbox,
// its faults included, in one HTTP/1.1 implementation and lets a production-
// grade HTTP/2 stack face the client, as fronts do before real services;
// serving HTTP/2 in-process through libnghttp2 would mean a second server
// (TLS, sessions, flow control) that each fault had to be built into again.
class TlsFront {
 public:
  // Starts nghttpx on `port` (0: a free one) of 127.0.0.1, and of [::1] when
  // `ipv6`, forwarding to 127.0.0.1:`backendPort`; returns once it accepts
  // connections.
  static Result<std::unique_ptr<TlsFront>> start(const std::string& certFile,
                                                 const std::string& keyFile, int port, bool ipv6,
                                                 int backendPort);
  // Stops nghttpx.
  ~TlsFront();
  TlsFront(const TlsFront&) = delete;
  TlsFront& operator=(const TlsFront&) = delete;

  int port() const { return port_; }

 private:
  TlsFront(pid_t pid, int port) : pid_(pid), port_(port) {}

  pid_t pid_;
  int port_;
};

}  // namespace pv::sandbox
