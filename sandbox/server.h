#pragma once

#include <functional>
#include <memory>
#include <string>

#include "api.h"
#include "core/result.h"
#include "options.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace pv::sandbox {

// Receives one line per request (method, target, status, bytes sent), without
// a line feed; called from the request threads.
using LogSink = std::function<void(const std::string& line)>;

// Serves an Api on 127.0.0.1 over http, or https with a certificate and key.
// Bodies go out gzip-compressed to clients that accept it.
class Server {
 public:
  // Binds 127.0.0.1 at options.port (0: a free port), over https when
  // options.certFile is set. `api` must outlive the server.
  static Result<std::unique_ptr<Server>> bind(const Api& api, LogSink log, const Options& options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT".
  std::string url() const;
  // Answers requests until stop(); returns whether the loop ended cleanly.
  bool serve();
  // Whether serve() is answering requests; stop() takes effect only then.
  bool running() const;
  // Ends serve(); callable from any thread.
  void stop();

 private:
  Server(const Api& api, LogSink log, std::unique_ptr<httplib::Server> http, bool tls);
  void answer(const httplib::Request& request, httplib::Response& response) const;

  const Api& api_;
  LogSink log_;
  std::unique_ptr<httplib::Server> http_;
  bool tls_;
  int port_ = 0;
};

}  // namespace pv::sandbox
