/*
 * Runs child programs through posix_spawn and gathers what they print, either to completion in one
 * call or for as long as an object lives. Both ways prepare descriptor actions, pass them to
 * spawn, close their own copy of each pipe's write end, and then read with poll and drain against
 * a steady-clock deadline. runProgram watches two pipes and reaps the child last.
 * BackgroundProgram pipes only standard output, keeps bytes not yet returned in pending_ between
 * readLine calls, and sends standard error to a temporary file that its destructor removes.
 */
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "testing/child_process.h"

namespace pv::e2e {

namespace {

using Clock = std::chrono::steady_clock;

// A safety net against hangs, far beyond what any run here needs.
constexpr auto patience = std::chrono::seconds(60);

// Starts `argv` with the prepared descriptors; throws when it cannot.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            posix_spawn_file_actions_t& actions) {
  std::vector<char*> args = testing::nullTerminated(argv);
  std::vector<char*> env = testing::nullTerminated(environment);
  pid_t pid = -1;
  int failed = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
  // Released before the result is checked, so success and failure both free the actions; callers
  // must not use them again.
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) throw std::runtime_error("could not start " + argv[0]);
  return pid;
}

int exitCodeOf(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int waitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return exitCodeOf(status);
}

int millisecondsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // Clamped because poll takes a negative timeout as "wait for ever". The cast truncates, so 0.9
  // ms left also counts as 0.
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Reads whatever `fd` has into `into`; false at the end of the stream.
bool drain(int fd, std::string& into) {
  char buffer[65536];
  ssize_t count = read(fd, buffer, sizeof buffer);
  if (count < 0 && errno == EINTR) return true;
  if (count <= 0) return false;
  into.append(buffer, static_cast<std::size_t>(count));
  return true;
}

}  // namespace

void PrintTo(const Outcome& outcome, std::ostream* os) {
  *os << "{exit " << outcome.exitCode << ", stdout \"" << outcome.out << "\", stderr \""
      << outcome.err << "\"}";
}

Outcome runProgram(const std::vector<std::string>& argv,
                   const std::vector<std::string>& environment) {
  int out[2];
  int err[2];
  // Close-on-exec keeps the original pipe ends out of the child; the dup2 copies on descriptors 1
  // and 2 do not inherit the flag.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("could not make pipes");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  pid_t pid = spawn(argv, environment, actions);
  // While the parent holds a write end, reading never reaches the end of the stream.
  close(out[1]);
  close(err[1]);

  Outcome outcome;
  Clock::time_point deadline = Clock::now() + patience;
  // Both pipes are polled together, since a child blocked on one full pipe would never finish the
  // other.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&outcome.out, &outcome.err};
  int open = 2;
  while (open > 0) {
    if (poll(fds, 2, millisecondsLeft(deadline)) == 0) {
      kill(pid, SIGKILL);
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // Any event counts, not just POLLIN: a closed pipe may report POLLHUP alone, and the read
      // then finds the end.
      if (fds[i].fd >= 0 && fds[i].revents != 0 && !drain(fds[i].fd, *sinks[i])) {
        close(fds[i].fd);
        // poll skips negative descriptors, so the finished stream drops out while the other goes
        // on.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (pollfd& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  outcome.exitCode = waitFor(pid);
  return outcome;
}

BackgroundProgram::BackgroundProgram(const std::vector<std::string>& argv,
                                     const std::vector<std::string>& environment) {
  std::string pattern = (std::filesystem::temp_directory_path() / "pardenvale-e2e-XXXXXX").string();
  int errorFd = mkstemp(pattern.data());
  if (errorFd < 0) throw std::runtime_error("could not make a temporary file");
  close(errorFd);
  errorFile_ = pattern;

  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("could not make a pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  // There is no O_CREAT here: the child relies on the file that mkstemp made above.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile_.c_str(), O_WRONLY | O_TRUNC,
                                   0);
  // The destructor does not run when a constructor throws, so the pipe and the file are released
  // here.
  try {
    pid_ = spawn(argv, environment, actions);
  } catch (...) {
    close(out[0]);
    close(out[1]);
    std::filesystem::remove(errorFile_);
    throw;
  }
  close(out[1]);
  out_ = out[0];
}

BackgroundProgram::~BackgroundProgram() {
  kill(pid_, SIGTERM);
  Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
  int status = 0;
  // WNOHANG gives 0 while the child still runs. After ten seconds SIGKILL, which cannot be caught,
  // lets the blocking waitFor finish.
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitFor(pid_);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  close(out_);
  std::error_code ignored;
  std::filesystem::remove(errorFile_, ignored);
}

std::string BackgroundProgram::readLine() {
  Clock::time_point deadline = Clock::now() + patience;
  std::size_t end;
  // One read may bring several lines: "a\nb\nc" yields "a", then "b" without reading again, and
  // leaves "c" pending.
  while ((end = pending_.find('\n')) == std::string::npos) {
    pollfd fd = {out_, POLLIN, 0};
    if (poll(&fd, 1, millisecondsLeft(deadline)) == 0 || !drain(out_, pending_)) {
      throw std::runtime_error("no line came on standard output; standard error: " + errorOutput());
    }
  }
  std::string line = pending_.substr(0, end);
  pending_.erase(0, end + 1);
  return line;
}

std::string BackgroundProgram::errorOutput() const {
  std::ifstream file(errorFile_, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace pv::e2e
