/*
 * Starts nghttpd as a child process on a loopback port picked beforehand, and lets the constructor
 * return only once a TCP connection to that port succeeds. The probe connections are closed at
 * once, without a TLS handshake.
 */
#include "testing/h2_server.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "testing/dead_ends.h"
#include "testing/loopback_socket.h"

namespace pv::testing {

namespace {

std::string findNghttpd() {
  for (const char* candidate : {"/usr/bin/nghttpd", "/usr/sbin/nghttpd"}) {
    if (std::filesystem::exists(candidate)) return candidate;
  }
  throw std::runtime_error("nghttpd is not installed (Debian package nghttp2-server)");
}

bool accepts(int port) {
  int fd = connectToLoopback(port);
  if (fd < 0) return false;
  close(fd);
  return true;
}

}  // namespace

H2Server::H2Server(const std::string& documentRoot, const std::string& certFile,
                   const std::string& keyFile)
    : port_(freeLoopbackPort()) {
  process_ = std::make_unique<Child>(
      Launch{{findNghttpd(), "--address=127.0.0.1", "--htdocs=" + documentRoot,
              std::to_string(port_), keyFile, certFile},
             currentEnvironment()});
  // Waits for the listening socket, giving up if nghttpd exits or stays away.
  for (int attempt = 0; attempt < 500; ++attempt) {
    if (accepts(port_)) return;
    // A child that has ended will never listen, so the remaining tries, up to 500 with 10 ms
    // between them, are skipped.
    if (process_->ended()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  throw std::runtime_error("nghttpd did not start");
}

}  // namespace pv::testing
