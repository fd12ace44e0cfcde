/*
 * Runs nghttpx as a child process whose life is tied to a TlsFront object. Starting it finds the
 * program, checks the certificate and key, settles the port, forks, and then tries TLS handshakes
 * until one completes, the child exits or time runs out. The object is made only after a
 * handshake, so the error paths that follow a successful fork have already reaped the child. The
 * destructor ends and reaps it otherwise.
 */
#include "tls_front.h"

#include <openssl/ssl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "loopback.h"

namespace pv::sandbox {

namespace {

constexpr auto startLimit = std::chrono::seconds(10);
constexpr auto stopLimit = std::chrono::seconds(5);

// Looks only at these fixed paths, not at PATH; an empty result means none is executable, which
// start reports as an error.
std::string findNghttpx() {
  for (const char* candidate :
       {"/usr/sbin/nghttpx", "/usr/bin/nghttpx", "/usr/local/bin/nghttpx"}) {
    if (access(candidate, X_OK) == 0) return candidate;
  }
  return "";
}

std::vector<std::string> arguments(const std::string& program, const std::string& certFile,
                                   const std::string& keyFile, int port, bool ipv6,
                                   int backendPort) {
  std::string absoluteCert = std::filesystem::absolute(certFile).string();
  std::string absoluteKey = std::filesystem::absolute(keyFile).string();
  std::vector<std::string> args = {
      program,
      "--conf=/dev/null",  // never the machine's own configuration
      "--single-process",
      "--workers=1",
      "--log-level=ERROR",
      "--frontend=127.0.0.1," + std::to_string(port),
      "--backend=127.0.0.1," + std::to_string(backendPort),
      // The answers go out as the sandbox made them.
      "--no-via",
      "--no-server-rewrite",
      "--no-location-rewrite",
      "--no-ocsp",
      // Faults keep a client waiting on purpose, for up to ten days.
      "--backend-read-timeout=864000",
      "--frontend-read-timeout=864000",
      "--backend-connections-per-host=64",
  };
  if (ipv6) args.push_back("--frontend=::1," + std::to_string(port));
  // nghttpx takes these two by position, the private key before the certificate.
  args.push_back(absoluteKey);
  args.push_back(absoluteCert);
  return args;
}

// Runs `args` in a child that dies with this process and takes no blocked
// signals along, so that SIGTERM ends it.
pid_t spawn(const std::vector<std::string>& args) {
  // Built before the fork, because a child forked from a threaded process may hang if it allocates
  // memory. The pointers borrow from `args`, which must stay unchanged until execv.
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid != 0) return pid;
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  // If the parent died before prctl took effect, no death signal would ever come, so the child
  // leaves by itself.
  if (getppid() != parent) _exit(127);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execv(argv[0], argv.data());
  // Reached only when execv fails. _exit skips the exit handlers and buffered output copied from
  // the parent; start then sees the child as exited.
  _exit(127);
}

// Whether the certificate and key load and belong together, as nghttpx will
// need them to.
bool loads(const std::string& certFile, const std::string& keyFile) {
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  bool ok = context != nullptr &&
            SSL_CTX_use_certificate_chain_file(context, certFile.c_str()) == 1 &&
            SSL_CTX_use_PrivateKey_file(context, keyFile.c_str(), SSL_FILETYPE_PEM) == 1 &&
            SSL_CTX_check_private_key(context) == 1;
  SSL_CTX_free(context);
  return ok;
}

// Whether a TLS handshake with 127.0.0.1:`port` completes: nghttpx listens
// before its workers are ready, so a connection alone proves too little.
bool handshakes(int port) {
  int fd = connectToLoopback(port);
  if (fd < 0) return false;
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  SSL* ssl = context != nullptr ? SSL_new(context) : nullptr;
  // A client context does not verify the server's certificate by default, so a self-signed one
  // passes too.
  bool ok = ssl != nullptr && SSL_set_fd(ssl, fd) == 1 && SSL_connect(ssl) == 1;
  if (ssl != nullptr) SSL_free(ssl);
  SSL_CTX_free(context);
  // SSL_set_fd leaves the descriptor with its caller, so SSL_free has not closed it.
  close(fd);
  return ok;
}

// A true result also reaps the child, after which its pid may be reused and must not be signalled.
// While the child runs, waitpid returns 0.
bool exited(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) == pid;
}

}  // namespace

Result<std::unique_ptr<TlsFront>> TlsFront::start(const std::string& certFile,
                                                  const std::string& keyFile, int port, bool ipv6,
                                                  int backendPort) {
  std::string program = findNghttpx();
  if (program.empty()) return Error("https needs nghttpx (Debian package nghttp2-proxy)");
  if (!loads(certFile, keyFile)) return Error("cannot load the certificate or key");
  // 0 asks for a free port and, coming back from the search, means that none was found.
  if (port == 0) port = freeLoopbackPort(ipv6);
  if (port == 0) return Error("cannot find a free port on 127.0.0.1");
  pid_t pid = spawn(arguments(program, certFile, keyFile, port, ipv6, backendPort));
  if (pid < 0) return Error("cannot start nghttpx");
  auto deadline = std::chrono::steady_clock::now() + startLimit;
  while (!handshakes(port)) {
    if (exited(pid)) {
      return Error("nghttpx did not start: check the certificate, the key and port " +
                   std::to_string(port));
    }
    if (std::chrono::steady_clock::now() > deadline) {
      // SIGKILL cannot be ignored, so the blocking waitpid after it returns and leaves no zombie.
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return Error("nghttpx did not start in time");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::unique_ptr<TlsFront>(new TlsFront(pid, port));
}

// Blocks until the child is gone: SIGTERM first, then SIGKILL once stopLimit has passed.
TlsFront::~TlsFront() {
  kill(pid_, SIGTERM);
  auto deadline = std::chrono::steady_clock::now() + stopLimit;
  while (!exited(pid_)) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace pv::sandbox
