#pragma once

#include <string>

namespace pv::testing {

// A certificate authority made for one test, and a server certificate it
// signed for 127.0.0.1, localhost and api.pardenvale.test. The openssl
// command makes them in a temporary directory that goes with the object.
class TestCa {
 public:
  // Throws std::runtime_error when the openssl command fails.
  TestCa();
  ~TestCa();
  TestCa(const TestCa&) = delete;
  TestCa& operator=(const TestCa&) = delete;

  // The CA certificate alone, in PEM: a file for SSL_CERT_FILE.
  std::string caFile() const { return directory_ + "/ca.pem"; }
  // A hashed directory holding only the CA certificate: for SSL_CERT_DIR.
  std::string caDirectory() const { return directory_ + "/trusted"; }
  // The server's certificate and private key, in PEM.
  std::string certFile() const { return directory_ + "/server.pem"; }
  std::string keyFile() const { return directory_ + "/server.key"; }
  // A place for other files of the test; removed with the rest.
  const std::string& directory() const { return directory_; }

 private:
  std::string directory_;
};

}  // namespace pv::testing
