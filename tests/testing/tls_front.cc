/*
 * Terminates TLS in front of a plain server on a loopback port. One thread accepts connections and
 * gives each its own thread, which waits for the client's first bytes, holds back the handshake
 * for the set delay, then connects upstream and relays both ways. The threads poll the read end of
 * one pipe; the destructor closes its write end and joins them before it frees the context they
 * share.
 */
#include "testing/tls_front.h"

#include <fcntl.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "testing/loopback_socket.h"

namespace pv::testing {

namespace {

// Relays between a TLS client and a plain upstream socket until either side
// ends or `stop` becomes readable.
void relay(SSL* tls, int client, int upstream, int stop) {
  pollfd fds[3] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}, {stop, POLLIN, 0}};
  char chunk[16384];
  while (true) {
    // Decrypted bytes already held by OpenSSL do not make the socket readable.
    if (SSL_pending(tls) == 0 && poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[2].revents != 0) return;
    if (SSL_pending(tls) > 0 || fds[0].revents != 0) {
      int got = SSL_read(tls, chunk, sizeof chunk);
      if (got <= 0 || !sendAll(upstream, std::string_view(chunk, static_cast<std::size_t>(got))))
        return;
    }
    if (fds[1].revents != 0) {
      ssize_t got = recv(upstream, chunk, sizeof chunk, 0);
      if (got <= 0 || SSL_write(tls, chunk, static_cast<int>(got)) <= 0) return;
    }
    // A round that skips poll() leaves revents as they were, and a stale upstream flag would then
    // make recv() block with nothing to read.
    fds[0].revents = fds[1].revents = 0;
  }
}

}  // namespace

TlsFront::TlsFront(const std::string& certFile, const std::string& keyFile, int upstreamPort,
                   std::chrono::milliseconds handshakeDelay)
    : upstreamPort_(upstreamPort), handshakeDelay_(handshakeDelay) {
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (context == nullptr || SSL_CTX_use_certificate_chain_file(context, certFile.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(context, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
    SSL_CTX_free(context);
    throw std::runtime_error("could not load the test TLS front's certificate");
  }
  context_ = context;
  listener_ = bindLoopback(16, port_);
  if (pipe2(stopPipe_, O_CLOEXEC) != 0) {
    close(listener_);
    SSL_CTX_free(context);
    throw std::runtime_error("could not start the test TLS front");
  }
  acceptor_ = std::thread([this] { acceptLoop(); });
}

TlsFront::~TlsFront() {
  close(stopPipe_[1]);
  // The acceptor is joined first because it may still be adding to connections_. The read end, the
  // listener and the context go last because the threads use them.
  acceptor_.join();
  for (std::thread& connection : connections_) connection.join();
  close(stopPipe_[0]);
  close(listener_);
  SSL_CTX_free(static_cast<SSL_CTX*>(context_));
}

std::string TlsFront::url() const {
  return "https://127.0.0.1:" + std::to_string(port_);
}

bool TlsFront::waitReadable(int fd) {
  // The qualified name is needed, since this member hides the free function.
  return testing::waitReadable(fd, stopPipe_[0]);
}

void TlsFront::acceptLoop() {
  while (waitReadable(listener_)) {
    int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // Only this thread adds connections, and the destructor joins it first.
    connections_.emplace_back([this, client] { serve(client); });
  }
}

void TlsFront::serve(int client) {
  SSL* tls = SSL_new(static_cast<SSL_CTX*>(context_));
  int upstream = -1;
  if (tls != nullptr && SSL_set_fd(tls, client) == 1 && waitReadable(client) &&
      waitUnlessStopped(stopPipe_[0], handshakeDelay_) && SSL_accept(tls) == 1) {
    // Counted before the upstream connection is tried, so a completed handshake counts even when
    // upstream refuses.
    ++handshakes_;
    upstream = connectToLoopback(upstreamPort_);
    if (upstream >= 0) relay(tls, client, upstream, stopPipe_[0]);
  }
  if (upstream >= 0) close(upstream);
  // SSL_set_fd leaves the socket with the caller, so it is closed separately; SSL_free accepts the
  // null of a failed SSL_new.
  SSL_free(tls);
  close(client);
}

}  // namespace pv::testing
