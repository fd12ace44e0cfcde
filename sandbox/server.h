#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api.h"
#include "core/result.h"
#include "key_redactor.h"
#include "options.h"
#include "tls_front.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace pv::sandbox {

// Receives one line per request (method, target, status, body bytes sent and
// request id), without a line feed; called from the request threads.
using LogSink = std::function<void(const std::string& line)>;

// Serves an Api over HTTP/1.1 on 127.0.0.1 and [::1] (when the machine has
// it), or over https through a TlsFront. Bodies above 1 KiB go out gzipped to
// clients that accept it, and bodies above 64 KiB in chunks.
class Server {
 public:
  // Binds at options.port (0: a free port), over https when options.certFile
  // is set. `api` must outlive the server.
  static Result<std::unique_ptr<Server>> bind(Api& api, LogSink log, const Options& options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT".
  std::string url() const;
  // Whether it also listens on [::1].
  bool onIpv6() const { return ipv6_; }
  // Answers requests until stop(); returns whether every loop ended cleanly.
  bool serve();
  // Whether serve() is answering requests; stop() takes effect only then.
  bool running() const;
  // Ends serve(), and cuts short every wait of an answer; callable from any
  // thread.
  void stop();

 private:
  Server(Api& api, LogSink log);
  std::unique_ptr<httplib::Server> makeListener();
  void answer(const httplib::Request& request, httplib::Response& response);
  void send(const httplib::Request& request, httplib::Response& response, const Answer& answer);
  // Waits `duration`, or less when the server stops; returns whether it stops.
  bool pause(std::chrono::milliseconds duration);
  std::string nextRequestId();

  Api& api_;
  LogSink log_;
  KeyRedactor redactor_;
  std::vector<std::unique_ptr<httplib::Server>> listeners_;
  std::unique_ptr<TlsFront> front_;
  int port_ = 0;
  bool ipv6_ = false;
  std::mutex mutex_;
  std::condition_variable stopping_;
  bool stopped_ = false;
  unsigned requestIdPrefix_;
  std::atomic<unsigned long long> requests_{0};
};

}  // namespace pv::sandbox
