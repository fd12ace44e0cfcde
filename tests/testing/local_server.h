#pragma once

#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

namespace pv::testing {

// An httplib server on 127.0.0.1 at a free port, served from a background
// thread for the life of the object.
class LocalServer {
 public:
  // Plain http.
  LocalServer();
  // https with the given PEM certificate and key files.
  LocalServer(const std::string& certFile, const std::string& keyFile);
  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  // Register handlers before calling start().
  httplib::Server& server() { return *server_; }
  // Binds, begins serving and waits until the server accepts connections.
  void start();
  int port() const { return port_; }
  // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT".
  std::string baseUrl() const;

 private:
  std::unique_ptr<httplib::Server> server_;
  bool tls_ = false;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace pv::testing
