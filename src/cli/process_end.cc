#include "cli/process_end.h"

#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "cli/error_line.h"

namespace pv {

namespace {

// A line kept where a signal handler may read it: no allocation, no locks.
struct FixedLine {
  char bytes[256];
  std::size_t size = 0;

  void set(std::string_view line) {
    size = std::min(line.size(), sizeof bytes);
    std::memcpy(bytes, line.data(), size);
  }
};

// Written before the process's threads can meet them, read afterwards.
int errorFd = 2;
FixedLine outOfMemoryLine;
// The time limit's line is written into the slot not in use and then made
// current, so that the handler never reads a line half written.
FixedLine timedOutLines[2];
std::atomic<const FixedLine*> timedOutLine{&timedOutLines[0]};

enum class Ending { Running, Ended };
std::atomic<Ending> ending{Ending::Running};

enum class Clock { Idle, Running, Stopped, Expired };
std::atomic<Clock> clockState{Clock::Idle};

// Ends the process with `line`, unless another ending came first; then it
// waits for that one to finish the process. Async-signal-safe.
[[noreturn]] void endWith(const FixedLine& line) {
  if (ending.exchange(Ending::Ended) == Ending::Running) {
    const char* next = line.bytes;
    std::size_t left = line.size;
    while (left > 0) {
      ssize_t written = ::write(errorFd, next, left);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) break;
      next += written;
      left -= static_cast<std::size_t>(written);
    }
    ::_exit(1);
  }
  for (;;) ::pause();
}

void onAlarm(int /*signal*/) {
  Clock expected = Clock::Running;
  // A timer that went off just after finish() has nothing to end.
  if (clockState.compare_exchange_strong(expected, Clock::Expired)) endWith(*timedOutLine.load());
}

void onAllocationFailure() {
  endWith(outOfMemoryLine);
}

void setTimer(std::chrono::milliseconds after) {
  itimerval timer{};
  auto count = after.count();
  timer.it_value.tv_sec = static_cast<time_t>(count / 1000);
  timer.it_value.tv_usec = static_cast<suseconds_t>((count % 1000) * 1000);
  ::setitimer(ITIMER_REAL, &timer, nullptr);
}

}  // namespace

ProcessTimeLimit::ProcessTimeLimit(int fd) {
  errorFd = fd;
  struct sigaction action {};
  action.sa_handler = onAlarm;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGALRM, &action, nullptr);
  // A mask inherited across exec could hold the signal back for good; the
  // threads started later inherit this one.
  sigset_t alarm;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  ::pthread_sigmask(SIG_UNBLOCK, &alarm, nullptr);
}

void ProcessTimeLimit::start(std::chrono::milliseconds limit, std::string_view message) {
  restate(message);
  clockState.store(Clock::Running);
  // A zero interval would disarm the timer instead of firing at once.
  setTimer(std::max(limit, std::chrono::milliseconds{1}));
}

void ProcessTimeLimit::restate(std::string_view message) {
  FixedLine* unused =
      timedOutLine.load() == &timedOutLines[0] ? &timedOutLines[1] : &timedOutLines[0];
  unused->set(errorLine(message));
  timedOutLine.store(unused);
}

void ProcessTimeLimit::finish() {
  Clock expected = Clock::Running;
  if (clockState.compare_exchange_strong(expected, Clock::Stopped)) {
    setTimer(std::chrono::milliseconds{0});
    return;
  }
  // The limit passed: the handler is writing its line and exiting.
  if (expected == Clock::Expired) {
    for (;;) ::pause();
  }
}

void endRunWhenMemoryRunsOut(int fd, std::string_view message) {
  errorFd = fd;
  outOfMemoryLine.set(errorLine(message));
  std::set_new_handler(onAllocationFailure);
}

}  // namespace pv
