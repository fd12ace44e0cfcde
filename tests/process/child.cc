/*
 * Starts the program as a child process and follows it to its end. A Pipe supplies descriptors for
 * its output, a Pardenvale object owns the process until it is reaped, and the two readers drain
 * what it writes. After starting the child, close this process's write end, since a reader sees
 * the end only once no write end is open. A child that overfills the pipe blocks until someone
 * reads, so drain it before calling wait.
 */
#include "child.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "testing/child_process.h"

namespace pv::process {

namespace {

using Clock = std::chrono::steady_clock;

// A safety net against hangs, far beyond what any run here needs.
constexpr auto patience = std::chrono::seconds(60);

// Spawn attributes that reset every signal to its default action and unblock
// them all: a test process that ignores SIGPIPE must not pass that on.
class DefaultSignals {
 public:
  DefaultSignals() {
    posix_spawnattr_init(&attributes_);
    sigset_t all;
    sigfillset(&all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes_, &all);
    posix_spawnattr_setsigmask(&attributes_, &none);
    // The two sets take effect only through these flags; without them the child would inherit this
    // process's ignored signals and mask.
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~DefaultSignals() { posix_spawnattr_destroy(&attributes_); }
  DefaultSignals(const DefaultSignals&) = delete;
  DefaultSignals& operator=(const DefaultSignals&) = delete;

  const posix_spawnattr_t* get() const { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

Ending endingOf(int status) {
  if (WIFSIGNALED(status)) return {-1, WTERMSIG(status)};
  return exited(WEXITSTATUS(status));
}

}  // namespace

void PrintTo(const Ending& ending, std::ostream* os) {
  if (ending.signal != 0) {
    *os << "{ended by signal " << ending.signal << "}";
  } else {
    *os << "{exit " << ending.exitCode << "}";
  }
}

Pipe::Pipe() {
  int ends[2];
  // Close-on-exec keeps the original ends out of the child; the copies that dup2 makes lack the
  // flag and survive.
  if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("could not make a pipe");
  read_ = ends[0];
  write_ = ends[1];
}

Pipe::~Pipe() {
  closeReadEnd();
  closeWriteEnd();
}

void Pipe::closeReadEnd() {
  if (read_ >= 0) close(read_);
  // The -1 makes a second close do nothing, so the destructor cannot close a number that has since
  // been reused.
  read_ = -1;
}

void Pipe::closeWriteEnd() {
  if (write_ >= 0) close(write_);
  write_ = -1;
}

namespace {

// Starts the program as posix_spawn would, with its address space capped,
// which posix_spawn cannot do: between fork and exec only async-signal-safe
// calls are made.
pid_t spawnWithAddressSpaceLimit(const std::vector<char*>& argv, const std::vector<char*>& envp,
                                 int stdoutFd, int stderrFd, std::size_t limit) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  int input = open("/dev/null", O_RDONLY);
  if (input < 0 || dup2(input, STDIN_FILENO) < 0 || dup2(stdoutFd, STDOUT_FILENO) < 0 ||
      dup2(stderrFd, STDERR_FILENO) < 0) {
    _exit(127);
  }
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  // Exec resets caught signals by itself but leaves ignored ones ignored, hence the loop. The
  // calls for SIGKILL and SIGSTOP fail, which changes nothing.
  for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &byDefault, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  rlimit cap{limit, limit};
  if (setrlimit(RLIMIT_AS, &cap) != 0) _exit(127);
  execve(argv[0], argv.data(), envp.data());
  // _exit skips exit handlers and stdio buffers copied from the test process. The 127 shows up in
  // wait as exited(127), not as an exception.
  _exit(127);
}

}  // namespace

Pardenvale::Pardenvale(const std::vector<std::string>& args,
                       const std::vector<std::string>& environment, int stdoutFd, int stderrFd,
                       std::size_t addressSpaceLimit) {
  std::vector<std::string> argv = {PV_PARDENVALE_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> argPointers = testing::nullTerminated(argv);
  std::vector<char*> envPointers = testing::nullTerminated(environment);
  if (addressSpaceLimit != 0) {
    pid_ = spawnWithAddressSpaceLimit(argPointers, envPointers, stdoutFd, stderrFd,
                                      addressSpaceLimit);
    if (pid_ < 0) throw std::runtime_error("could not start " + argv[0]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, stderrFd, STDERR_FILENO);
  DefaultSignals signals;
  int failed = posix_spawn(&pid_, argPointers[0], &actions, signals.get(), argPointers.data(),
                           envPointers.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) throw std::runtime_error("could not start " + argv[0]);
}

Pardenvale::~Pardenvale() {
  // A reaped pid may already belong to another process, so it must not be signalled.
  if (reaped_) return;
  kill(pid_, SIGKILL);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
}

bool Pardenvale::ended() const {
  siginfo_t info{};
  // WNOWAIT leaves the status for wait to collect. While the child runs, WNOHANG leaves si_pid at
  // 0 and the result is false; an error, as after wait has reaped it, counts as ended.
  if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return true;
  return info.si_pid == pid_;
}

Ending Pardenvale::wait() {
  Clock::time_point deadline = Clock::now() + patience;
  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) break;
    if (done < 0 && errno != EINTR) throw std::runtime_error("could not wait for pardenvale");
    // The loop continues after the kill so that the child is still reaped; a hang then comes back
    // as signal 9 with exit code -1.
    if (Clock::now() > deadline) kill(pid_, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  reaped_ = true;
  return endingOf(status);
}

std::string readToEnd(int fd) {
  std::string text;
  char buffer[65536];
  for (;;) {
    ssize_t count = read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return text;
    text.append(buffer, static_cast<std::size_t>(count));
  }
}

std::string readSlowly(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t count = read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return text;
    text.append(buffer, static_cast<std::size_t>(count));
    // At most 4096 bytes leave per pause, so 65536 bytes take at least 16 reads and 16 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace pv::process
