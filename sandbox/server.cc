#include "server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <ctime>
#include <random>
#include <thread>

#include "documents.h"
#include "gzip.h"
#include "loopback.h"

namespace pv::sandbox {

namespace {

// Below this a body is not worth compressing: gzip's own header and trailer
// would eat most of the gain.
constexpr std::size_t gzipThreshold = 1024;
// Above this a body goes out in chunks without a Content-Length, as a service
// streams a large document.
constexpr std::size_t chunkedThreshold = std::size_t{64} * 1024;
// The most bytes handed to the transfer at once: one HTTP chunk each.
constexpr std::size_t transferPieceSize = std::size_t{64} * 1024;
constexpr std::chrono::milliseconds truncationDelay{200};
// Enough threads that requests held on purpose do not keep others waiting.
constexpr std::size_t threads = 64;

// The current time in the form HTTP requires for Date (RFC 9110 5.6.7).
std::string httpDate() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[40];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
  return text;
}

// The methods httplib reads; any other fails its request line.
bool httplibKnows(const std::string& method) {
  for (const char* known :
       {"GET", "HEAD", "POST", "PUT", "DELETE", "CONNECT", "OPTIONS", "TRACE", "PATCH"}) {
    if (method == known) return true;
  }
  return false;
}

// Counts the body bytes that reached the connection, and logs the request
// once httplib lets go of its response.
struct SentBytes {
  std::size_t count = 0;
};

// ": REASON" after a message, or nothing when the reason is unknown.
std::string withReason(const std::string& reason) {
  return reason.empty() ? "" : ": " + reason;
}

}  // namespace

Result<std::unique_ptr<Server>> Server::bind(Api& api, LogSink log, const Options& options) {
  std::unique_ptr<Server> server(new Server(api, std::move(log)));
  bool ipv6 = hasIpv6Loopback();
  if (!options.certFile.empty()) {
    std::unique_ptr<httplib::Server> backend = server->makeListener();
    int backendPort = backend->bind_to_any_port("127.0.0.1");
    if (backendPort <= 0) return Error("cannot listen on 127.0.0.1");
    server->listeners_.push_back(std::move(backend));
    Result<std::unique_ptr<TlsFront>> front =
        TlsFront::start(options.certFile, options.keyFile, options.port, ipv6, backendPort);
    if (!front) return front.error();
    server->front_ = std::move(*front);
    server->port_ = server->front_->port();
    server->ipv6_ = ipv6;
    return server;
  }
  // A free port can be taken between finding it and binding it; then another
  // one is tried.
  int attempts = options.port == 0 ? 5 : 1;
  std::string why;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    int port = options.port == 0 ? freeLoopbackPort(ipv6) : options.port;
    std::unique_ptr<httplib::Server> v4 = server->makeListener();
    if (port <= 0) continue;
    if (!v4->bind_to_port("127.0.0.1", port)) {
      why = whyCannotListen(false, port);
      continue;
    }
    std::unique_ptr<httplib::Server> v6;
    if (ipv6) {
      v6 = server->makeListener();
      if (!v6->bind_to_port("::1", port)) {
        if (options.port != 0) {
          return Error("cannot listen on [::1]:" + std::to_string(port) +
                       withReason(whyCannotListen(true, port)));
        }
        continue;
      }
    }
    server->listeners_.push_back(std::move(v4));
    if (v6) server->listeners_.push_back(std::move(v6));
    server->port_ = port;
    server->ipv6_ = ipv6;
    return server;
  }
  return Error("cannot listen on 127.0.0.1:" + std::to_string(options.port) + withReason(why));
}

Server::Server(Api& api, LogSink log)
    : api_(api),
      log_(std::move(log)),
      redactor_(api.settings().apiKey),
      requestIdPrefix_(std::random_device()()) {}

Server::~Server() = default;

std::unique_ptr<httplib::Server> Server::makeListener() {
  auto http = std::make_unique<httplib::Server>();
  http->new_task_queue = [] { return new httplib::ThreadPool(threads); };
  // Without httplib's SO_REUSEPORT, so that a second sandbox on a busy port
  // fails instead of silently sharing the port with the first.
  http->set_socket_options([](socket_t socket) {
    int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // Every request goes through answer(), whatever its method and path, so the
  // service alone decides between its endpoints and its errors.
  http->set_pre_routing_handler(
      [this](const httplib::Request& request, httplib::Response& response) {
        answer(request, response);
        return httplib::Server::HandlerResponse::Handled;
      });
  // httplib answers some requests before any handler runs: a method it does
  // not know, a Range it cannot parse, a target or header it will not read.
  // Those answers are made here, in the service's form.
  using HandlerWithResponse = httplib::Server::HandlerWithResponse;
  http->set_error_handler(
      HandlerWithResponse([this](const httplib::Request& request, httplib::Response& response) {
        if (response.has_header("X-Request-Id")) return httplib::Server::HandlerResponse::Unhandled;
        bool unknownMethod = !request.method.empty() && !httplibKnows(request.method);
        if (response.status == 416 || unknownMethod) {
          answer(request, response);
        } else {
          send(request, response,
               errorAnswer(response.status, "INVALID_REQUEST", "the request could not be read",
                           api_.settings().layout));
        }
        return httplib::Server::HandlerResponse::Handled;
      }));
  return http;
}

std::string Server::url() const {
  return std::string(front_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

bool Server::serve() {
  std::vector<std::thread> others;
  std::vector<char> clean(listeners_.size(), 0);
  for (std::size_t i = 1; i < listeners_.size(); ++i) {
    others.emplace_back([this, i, &clean] { clean[i] = listeners_[i]->listen_after_bind(); });
  }
  clean[0] = listeners_[0]->listen_after_bind();
  for (std::thread& thread : others) thread.join();
  return std::all_of(clean.begin(), clean.end(), [](char ok) { return ok != 0; });
}

bool Server::running() const {
  return std::all_of(listeners_.begin(), listeners_.end(),
                     [](const auto& listener) { return listener->is_running(); });
}

void Server::stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  stopping_.notify_all();
  for (auto& listener : listeners_) listener->stop();
}

bool Server::pause(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  return stopping_.wait_for(lock, duration, [this] { return stopped_; });
}

std::string Server::nextRequestId() {
  char id[24];
  std::snprintf(id, sizeof id, "%08x%08llx", requestIdPrefix_, ++requests_);
  return id;
}

void Server::answer(const httplib::Request& request, httplib::Response& response) {
  // The service always sends whole documents and ignores Range. httplib parses
  // the header before any handler runs and would cut the body to it, so the
  // parsed ranges are dropped (the request object is httplib's own, not const).
  const_cast<httplib::Request&>(request).ranges.clear();
  // Only the TLS front tells how the client reached the sandbox.
  bool https = front_ && request.get_header_value("X-Forwarded-Proto") == "https";
  send(request, response,
       api_.handle({request.method, request.target, request.get_header_value("Authorization"),
                    request.get_header_value("Host"), https ? "https" : "http"}));
}

void Server::send(const httplib::Request& request, httplib::Response& response,
                  const Answer& answer) {
  if (answer.hold.count() > 0) pause(answer.hold);
  std::string id = nextRequestId();
  response.status = answer.status;
  for (const auto& [name, value] : answer.headers) response.set_header(name, value);
  response.set_header("Date", httpDate());
  response.set_header("Cache-Control", "no-store");
  response.set_header("X-Request-Id", id);
  response.set_header("Vary", "Accept-Encoding");

  std::shared_ptr<const Body> body = answer.body;
  bool gzip = api_.settings().gzip && body->text().size() > gzipThreshold &&
              acceptsGzip(request.get_header_value("Accept-Encoding"));
  if (gzip) response.set_header("Content-Encoding", "gzip");
  const std::string& bytes = gzip ? body->gzipped() : body->text();

  auto sent = std::make_shared<SentBytes>();
  std::string line = redactor_.redact(request.method + " " + request.target) + " " +
                     std::to_string(answer.status) + " ";
  auto logSent = [log = log_, line, sent, id](bool) {
    if (log) log(line + std::to_string(sent->count) + " " + id);
  };
  if (bytes.empty()) {
    response.set_content("", answer.contentType);
    logSent(true);
    return;
  }
  // The body object owns the bytes; the providers hold on to it until sent.
  auto write = [body, sent, data = bytes.data()](std::size_t offset, std::size_t length,
                                                 httplib::DataSink& sink) {
    length = std::min(length, transferPieceSize);
    if (!sink.write(data + offset, length)) return false;
    sent->count += length;
    return true;
  };
  std::size_t size = bytes.size();
  if (answer.delivery == Delivery::Whole && size > chunkedThreshold) {
    response.set_chunked_content_provider(
        answer.contentType,
        [write, size](std::size_t offset, httplib::DataSink& sink) {
          if (offset >= size) {
            sink.done();
            return true;
          }
          return write(offset, size - offset, sink);
        },
        logSent);
    return;
  }
  // A cut body stops at its half: a stalled one after waiting the hang time, a
  // truncated one after a moment that lets the half pass a proxy in front
  // (which drops what it still holds when its backend goes). Returning false
  // makes httplib close the connection.
  std::size_t end = answer.delivery == Delivery::Whole ? size : size / 2;
  response.set_content_provider(
      size, answer.contentType,
      [this, write, end,
       wait = answer.delivery == Delivery::Stalled ? answer.stall : truncationDelay](
          std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        if (offset < end) return write(offset, std::min(length, end - offset), sink);
        pause(wait);
        return false;
      },
      logSent);
}

}  // namespace pv::sandbox
