#include "server.h"

#include <httplib.h>
#include <sys/socket.h>

namespace pv::sandbox {

namespace {

constexpr const char* contentType = "application/json; charset=utf-8";

std::unique_ptr<httplib::Server> makeHttp(const Options& options) {
  if (options.certFile.empty()) return std::make_unique<httplib::Server>();
  return std::make_unique<httplib::SSLServer>(options.certFile.c_str(), options.keyFile.c_str());
}

}  // namespace

Result<std::unique_ptr<Server>> Server::bind(const Api& api, LogSink log, const Options& options) {
  std::unique_ptr<httplib::Server> http = makeHttp(options);
  if (!http->is_valid()) return Error("cannot load the certificate or key");
  bool tls = !options.certFile.empty();
  std::unique_ptr<Server> server(new Server(api, std::move(log), std::move(http), tls));
  int port = options.port;
  if (port == 0) {
    port = server->http_->bind_to_any_port("127.0.0.1");
  } else if (!server->http_->bind_to_port("127.0.0.1", port)) {
    port = -1;
  }
  if (port <= 0) return Error("cannot listen on 127.0.0.1:" + std::to_string(options.port));
  server->port_ = port;
  return server;
}

Server::Server(const Api& api, LogSink log, std::unique_ptr<httplib::Server> http, bool tls)
    : api_(api), log_(std::move(log)), http_(std::move(http)), tls_(tls) {
  // Without httplib's SO_REUSEPORT, so that a second sandbox on a busy port
  // fails instead of silently sharing the port with the first.
  http_->set_socket_options([](socket_t socket) {
    int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // Every request goes through answer(), whatever its method and path, so the
  // service alone decides between its endpoints and its errors.
  http_->set_pre_routing_handler(
      [this](const httplib::Request& request, httplib::Response& response) {
        answer(request, response);
        return httplib::Server::HandlerResponse::Handled;
      });
}

Server::~Server() = default;

std::string Server::url() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

bool Server::serve() {
  return http_->listen_after_bind();
}

bool Server::running() const {
  return http_->is_running();
}

void Server::stop() {
  http_->stop();
}

void Server::answer(const httplib::Request& request, httplib::Response& response) const {
  ApiResponse answer =
      api_.handle({request.method, request.target, request.get_header_value("Authorization")});
  bool gzip = acceptsGzip(request.get_header_value("Accept-Encoding"));
  // The body object owns the bytes; the provider holds on to it until sent.
  std::shared_ptr<const Body> body = answer.body;
  const std::string& bytes = gzip ? body->gzipped() : body->text();
  response.status = answer.status;
  for (const auto& [name, value] : answer.headers) response.set_header(name, value);
  response.set_header("Vary", "Accept-Encoding");
  if (gzip) response.set_header("Content-Encoding", "gzip");
  response.set_content_provider(
      bytes.size(), contentType,
      [body, data = bytes.data()](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        return sink.write(data + offset, length);
      });
  log_(request.method + " " + api_.withoutKey(request.target) + " " +
       std::to_string(answer.status) + " " + std::to_string(bytes.size()));
}

}  // namespace pv::sandbox
