/*
 * Probes and connects TCP sockets on the loopback addresses. The probes bind a real socket and
 * close it again, so their answer holds only for that moment. Errors travel through errno, which
 * is saved wherever a close() could overwrite it.
 */
#include "loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pv::sandbox {

namespace {

// A socket bound to `port` of the loopback address of `family`, or -1 with
// errno telling why; with `reuseAddress` as a server binds it.
int boundSocket(int family, int port, bool reuseAddress = false) {
  // SOCK_CLOEXEC keeps the descriptor out of programs started by this process.
  int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int yes = 1;
  if (reuseAddress && setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0) {
    int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  int result;
  if (family == AF_INET) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    result = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  } else {
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(static_cast<uint16_t>(port));
    address.sin6_addr = in6addr_loopback;
    result = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  if (result != 0) {
    int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// Needed after binding to port 0, where the system picks the number. Returns 0 when the address
// cannot be read.
int boundPort(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  if (address.ss_family == AF_INET) {
    return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
  }
  return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
}

}  // namespace

bool hasIpv6Loopback() {
  int fd = boundSocket(AF_INET6, 0);
  if (fd < 0) return false;
  close(fd);
  return true;
}

int freeLoopbackPort(bool ipv6) {
  // The system picks a port on IPv4, which may be taken on IPv6; each new attempt asks for
  // another, up to 20 times.
  for (int attempt = 0; attempt < 20; ++attempt) {
    int v4 = boundSocket(AF_INET, 0);
    if (v4 < 0) return 0;
    int port = boundPort(v4);
    int v6 = ipv6 ? boundSocket(AF_INET6, port) : -1;
    // The IPv4 socket is held until the IPv6 attempt is over, so the port stays reserved in
    // between.
    close(v4);
    if (!ipv6) return port;
    if (v6 >= 0) {
      close(v6);
      return port;
    }
  }
  return 0;
}

std::string whyCannotListen(bool ipv6, int port) {
  int fd = boundSocket(ipv6 ? AF_INET6 : AF_INET, port, true);
  int error = errno;
  if (fd >= 0) {
    // With SO_REUSEADDR a bind can succeed on a port where listen then fails, so both are tried.
    int listening = listen(fd, 1);
    error = errno;
    close(fd);
    if (listening == 0) return "";
  }
  std::string reason = std::strerror(error);
  // Changes ASCII letters only: "Permission denied" becomes "permission denied".
  for (char& c : reason) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return reason;
}

// The caller owns the returned descriptor and has to close it.
int connectToLoopback(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace pv::sandbox
