#include "terminal.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace pv::shell {

namespace {

// A safety net against hangs: far longer than any shell here stays silent.
constexpr int patienceMilliseconds = 60'000;

// execve's form of `strings`: pointers to them, then a null pointer.
std::vector<char*> execForm(const std::vector<std::string>& strings) {
  std::vector<char*> form(strings.size() + 1, nullptr);
  std::transform(strings.begin(), strings.end(), form.begin(),
                 [](const std::string& text) { return const_cast<char*>(text.c_str()); });
  return form;
}

}  // namespace

Terminal::Terminal(const std::vector<std::string>& argv,
                   const std::vector<std::string>& environment) {
  // Everything the child needs is made before the fork: after it, the child
  // only calls execve.
  std::vector<char*> args = execForm(argv);
  std::vector<char*> env = execForm(environment);
  winsize size{};
  size.ws_col = 200;
  size.ws_row = 50;
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) throw std::runtime_error("could not open a pseudo-terminal");
  if (pid_ == 0) {
    execve(args[0], args.data(), env.data());
    _exit(127);
  }
}

Terminal::~Terminal() {
  // The program leads its session and process group: this also ends whatever
  // it started in the foreground, such as a completion's request.
  kill(-pid_, SIGKILL);
  kill(pid_, SIGKILL);
  close(master_);
  while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
}

void Terminal::type(std::string_view keys) {
  while (!keys.empty()) {
    ssize_t written = write(master_, keys.data(), keys.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) throw std::runtime_error("could not type into the terminal");
    keys.remove_prefix(static_cast<std::size_t>(written));
  }
}

std::string Terminal::readThrough(std::string_view marker) {
  std::size_t found;
  while ((found = pending_.find(marker)) == std::string::npos) {
    pollfd fd{master_, POLLIN, 0};
    if (poll(&fd, 1, patienceMilliseconds) == 0) {
      throw std::runtime_error("no \"" + std::string(marker) + "\" in: " + pending_);
    }
    char buffer[4096];
    ssize_t count = read(master_, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    // The far side closing shows up as EIO on Linux.
    if (count <= 0) throw std::runtime_error("the program ended; it wrote: " + pending_);
    pending_.append(buffer, static_cast<std::size_t>(count));
  }
  std::string through = pending_.substr(0, found + marker.size());
  pending_.erase(0, found + marker.size());
  return through;
}

}  // namespace pv::shell
