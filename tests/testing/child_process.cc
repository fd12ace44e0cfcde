/*
 * Starts programs with chosen standard streams, environment, signals and address-space cap, then
 * collects their output and ending. Child picks one of two ways to start from its Launch, and its
 * waiting functions meet in waitUntil, which polls for the end and sets reaped_ once the pid is
 * spent. runProgram and BackgroundProgram build on Child and Pipe: both hand write ends to the
 * child and then close their own copies, since a reader sees the end of a stream only when no
 * writer is left. Their reads wait in poll against a deadline, while readToEnd and readSlowly
 * block until the stream ends.
 */
#include "testing/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace pv::testing {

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
    // posix_spawn applies the two sets above only when these flags are set; without them the child
    // would inherit this process's mask and ignored signals.
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~DefaultSignals() { posix_spawnattr_destroy(&attributes_); }
  DefaultSignals(const DefaultSignals&) = delete;
  DefaultSignals& operator=(const DefaultSignals&) = delete;

  const posix_spawnattr_t* get() const { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

// Makes `fd` the standard stream `target` of the child to be spawned, or
// /dev/null when `fd` is -1.
void addStream(posix_spawn_file_actions_t& actions, int fd, int target) {
  if (fd < 0) {
    posix_spawn_file_actions_addopen(&actions, target, "/dev/null", O_WRONLY, 0);
  } else {
    // The pipe ends are close-on-exec, but the copy that dup2 makes is not, so just the copy
    // survives into the program.
    posix_spawn_file_actions_adddup2(&actions, fd, target);
  }
}

pid_t spawnWithDefaultSignals(const Launch& launch, std::vector<char*>& argv,
                              std::vector<char*>& envp) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  addStream(actions, launch.stdoutFd, STDOUT_FILENO);
  addStream(actions, launch.stderrFd, STDERR_FILENO);
  DefaultSignals signals;
  pid_t pid = -1;
  // The p variant looks argv[0] up in this process's PATH, not in the one in envp. It returns an
  // error number instead of setting errno, and any failure becomes -1, as fork would report it.
  int failed = posix_spawnp(&pid, argv[0], &actions, signals.get(), argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? pid : -1;
}

// Starts the program as spawnWithDefaultSignals would, with what posix_spawn
// cannot do: its address space capped, or signals left ignored that this
// process does not ignore. Between fork and exec only async-signal-safe calls
// are made.
pid_t spawnByHand(const Launch& launch, std::vector<char*>& argv, std::vector<char*>& envp) {
  pid_t pid = fork();
  // The parent leaves here with the child's pid, or with -1 when fork failed. Later failures
  // happen in the child, so they show up as exit code 127 and not as an exception from Child's
  // constructor.
  if (pid != 0) return pid;
  int input = open("/dev/null", O_RDONLY);
  int output = launch.stdoutFd >= 0 ? launch.stdoutFd : open("/dev/null", O_WRONLY);
  int error = launch.stderrFd >= 0 ? launch.stderrFd : open("/dev/null", O_WRONLY);
  if (input < 0 || output < 0 || error < 0 || dup2(input, STDIN_FILENO) < 0 ||
      dup2(output, STDOUT_FILENO) < 0 || dup2(error, STDERR_FILENO) < 0) {
    _exit(127);
  }
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  // Exec resets caught signals but keeps ignored ones, so each is reset first and the requested
  // ones are ignored after; the other order would undo the request. The calls for SIGKILL and
  // SIGSTOP fail, which does no harm here.
  for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &byDefault, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  for (int signal : launch.inherited.ignored) sigaction(signal, &ignore, nullptr);
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int signal : launch.inherited.blocked) sigaddset(&blocked, signal);
  sigprocmask(SIG_SETMASK, &blocked, nullptr);
  // Soft and hard limit are the same, so an unprivileged program cannot raise its cap again. It is
  // set last and carries over exec.
  rlimit cap{launch.addressSpaceLimit, launch.addressSpaceLimit};
  if (launch.addressSpaceLimit != 0 && setrlimit(RLIMIT_AS, &cap) != 0) _exit(127);
  execve(argv[0], argv.data(), envp.data());
  _exit(127);
}

// For example, a program killed by SIGKILL gives {-1, 9}, and one that exits with 3 gives {3, 0}.
Ending endingOf(int status) {
  if (WIFSIGNALED(status)) return {-1, WTERMSIG(status)};
  return exited(WEXITSTATUS(status));
}

// The time left for poll, cut to whole milliseconds: 1.9 ms gives 1. A passed deadline gives 0,
// because a negative timeout would make poll wait forever.
int millisecondsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Reads whatever `fd` has into `into`; false at the end of the stream.
bool drain(int fd, std::string& into) {
  char buffer[65536];
  ssize_t count = read(fd, buffer, sizeof buffer);
  // An interrupted read is not the end: nothing is appended and the caller polls again. Other
  // errors count as the end of the stream.
  if (count < 0 && errno == EINTR) return true;
  if (count <= 0) return false;
  into.append(buffer, static_cast<std::size_t>(count));
  return true;
}

// Reads `fd` to its end `size` bytes at a time, pausing `pause` after each read.
std::string readAll(int fd, std::size_t size, std::chrono::microseconds pause) {
  std::string text;
  std::vector<char> buffer(size);
  for (;;) {
    ssize_t count = read(fd, buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return text;
    text.append(buffer.data(), static_cast<std::size_t>(count));
    if (pause.count() > 0) std::this_thread::sleep_for(pause);
  }
}

}  // namespace

// The pointers borrow the characters of `strings`, which must stay alive and unchanged while the
// list is in use. Two strings give three pointers.
std::vector<char*> nullTerminated(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (const std::string& text : strings) pointers.push_back(const_cast<char*>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

std::vector<std::string> currentEnvironment() {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
  return entries;
}

void PrintTo(const Ending& ending, std::ostream* os) {
  if (ending.signal != 0) {
    *os << "{ended by signal " << ending.signal << "}";
  } else {
    *os << "{exit " << ending.exitCode << "}";
  }
}

void PrintTo(const Outcome& outcome, std::ostream* os) {
  *os << "{exit " << outcome.exitCode << ", stdout \"" << outcome.out << "\", stderr \""
      << outcome.err << "\"}";
}

Pipe::Pipe() {
  int ends[2];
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
  // The -1 makes a second close do nothing; the old number may by then belong to another open
  // descriptor.
  read_ = -1;
}

void Pipe::closeWriteEnd() {
  if (write_ >= 0) close(write_);
  write_ = -1;
}

Child::Child(const Launch& launch) {
  std::vector<char*> argv = nullTerminated(launch.argv);
  std::vector<char*> envp = nullTerminated(launch.environment);
  // posix_spawn has no attribute for a cap or for ignoring a signal, so a Launch that asks for
  // either, or for blocked signals, takes the fork route.
  const bool byHand = launch.addressSpaceLimit != 0 || !launch.inherited.blocked.empty() ||
                      !launch.inherited.ignored.empty();
  pid_ = byHand ? spawnByHand(launch, argv, envp) : spawnWithDefaultSignals(launch, argv, envp);
  if (pid_ < 0) throw std::runtime_error("could not start " + launch.argv.at(0));
}

Child::~Child() {
  // After reaping, the system may give the pid to another process, so it must not be signalled any
  // more.
  if (reaped_) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
}

bool Child::ended() const {
  if (reaped_) return true;
  siginfo_t info{};
  // WNOWAIT leaves the ended child to be reaped by a later wait. With WNOHANG, a child still
  // running leaves si_pid at the 0 set above, so the comparison below is false.
  if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return true;
  return info.si_pid == pid_;
}

Ending Child::wait() {
  return waitUntil(Clock::now() + patience);
}

Ending Child::terminate(std::chrono::milliseconds grace) {
  if (!reaped_) ::kill(pid_, SIGTERM);
  return waitUntil(Clock::now() + grace);
}

void Child::kill() {
  send(SIGKILL);
}

void Child::send(int signal) {
  if (!reaped_) ::kill(pid_, signal);
}

Ending Child::waitUntil(Clock::time_point deadline) {
  if (reaped_) throw std::logic_error("the program was already waited for");
  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) break;
    if (done < 0 && errno != EINTR) throw std::runtime_error("could not wait for a program");
    // The loop goes on after the kill, since the child must still be reaped; the ending then
    // normally reports SIGKILL.
    if (Clock::now() > deadline) ::kill(pid_, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  reaped_ = true;
  return endingOf(status);
}

Outcome runProgram(const std::vector<std::string>& argv,
                   const std::vector<std::string>& environment) {
  Pipe out;
  Pipe err;
  Child child(Launch{argv, environment, out.writeEnd(), err.writeEnd()});
  out.closeWriteEnd();
  err.closeWriteEnd();

  Outcome outcome;
  Clock::time_point deadline = Clock::now() + patience;
  pollfd fds[2] = {{out.readEnd(), POLLIN, 0}, {err.readEnd(), POLLIN, 0}};
  std::string* sinks[2] = {&outcome.out, &outcome.err};
  int open = 2;
  while (open > 0) {
    // Both pipes are watched together: reading one to its end first could hang on a child that is
    // blocked writing to the other, full one.
    if (poll(fds, 2, millisecondsLeft(deadline)) == 0) {
      child.kill();
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd >= 0 && fds[i].revents != 0 && !drain(fds[i].fd, *sinks[i])) {
        // poll skips negative descriptors, so a finished stream no longer wakes the loop while the
        // other is still open.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  // A program may close its output and run on, so this wait has a minute of its own.
  outcome.exitCode = child.wait().exitCode;
  return outcome;
}

BackgroundProgram::BackgroundProgram(const std::vector<std::string>& argv,
                                     const std::vector<std::string>& environment) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "pardenvale-program-XXXXXX").string();
  // mkostemp writes the name it chose over the X's in `pattern`, which is why the path is stored
  // only afterwards.
  int errorFd = mkostemp(pattern.data(), O_CLOEXEC);
  if (errorFd < 0) throw std::runtime_error("could not make a temporary file");
  errorFile_ = pattern;
  try {
    child_ = std::make_unique<Child>(Launch{argv, environment, out_.writeEnd(), errorFd});
  } catch (...) {
    // The destructor does not run when a constructor throws, so the file has to be removed here.
    close(errorFd);
    std::error_code ignored;
    std::filesystem::remove(errorFile_, ignored);
    throw;
  }
  close(errorFd);
  out_.closeWriteEnd();
}

BackgroundProgram::~BackgroundProgram() {
  // A program that cannot be waited for has no ending to report, and its
  // error file must go all the same.
  try {
    child_->terminate(std::chrono::seconds(10));
  } catch (const std::exception&) {
  }
  std::error_code ignored;
  std::filesystem::remove(errorFile_, ignored);
}

std::string BackgroundProgram::readLine() {
  Clock::time_point deadline = Clock::now() + patience;
  std::size_t end;
  // One read may bring several lines or part of one, and pending_ keeps the rest between calls:
  // "a\nb" returns "a" and leaves "b". The deadline covers the whole line, not each read.
  while ((end = pending_.find('\n')) == std::string::npos) {
    pollfd fd = {out_.readEnd(), POLLIN, 0};
    if (poll(&fd, 1, millisecondsLeft(deadline)) == 0 || !drain(out_.readEnd(), pending_)) {
      throw std::runtime_error("no line came on standard output; standard error: " + errorOutput());
    }
  }
  std::string line = pending_.substr(0, end);
  pending_.erase(0, end + 1);
  return line;
}

std::string BackgroundProgram::errorOutput() const {
  // Opening the file anew reads from its start, without moving the offset at which the program
  // writes.
  std::ifstream file(errorFile_, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string readToEnd(int fd) {
  return readAll(fd, 65536, std::chrono::microseconds(0));
}

std::string readSlowly(int fd) {
  // At most 4096 bytes per millisecond, so about 4 MB a second.
  return readAll(fd, 4096, std::chrono::milliseconds(1));
}

}  // namespace pv::testing
