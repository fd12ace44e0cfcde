#pragma once

#include <memory>
#include <string>

#include "testing/child_process.h"

namespace pv::testing {

// nghttpd serving the files of `documentRoot` over TLS on 127.0.0.1 at a free
// port. It speaks nothing but HTTP/2, which it offers through ALPN.
class H2Server {
 public:
  // Throws std::runtime_error when nghttpd is missing or does not come up.
  H2Server(const std::string& documentRoot, const std::string& certFile,
           const std::string& keyFile);

  // "https://127.0.0.1:PORT".
  std::string baseUrl() const { return "https://127.0.0.1:" + std::to_string(port_); }

 private:
  int port_;
  std::unique_ptr<Child> process_;
};

}  // namespace pv::testing
