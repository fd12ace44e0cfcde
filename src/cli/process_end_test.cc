// The process's own endings, each met in a child process: the exchange's
// limit while a source spins and never returns, the limit stopped in time,
// and an allocation that fails.
#include "cli/process_end.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli/run.h"
#include "testing/address_space_limit.h"
#include "testing/fake_environment.h"

#if defined(__SANITIZE_ADDRESS__)
#define PV_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PV_SANITIZED 1
#endif
#endif

namespace pv {
namespace {

using namespace std::chrono_literals;

// How a child process ended and what it wrote to its two streams.
struct ChildOutcome {
  int exitCode = -1;  // -1 when a signal ended it
  std::string out;
  std::string err;
};

std::string readAll(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return text;
    text.append(buffer, static_cast<std::size_t>(count));
  }
}

// Runs `body` in a child whose standard output and error are pipes; the child
// exits 0 if `body` returns. A child still running after 20 seconds is killed.
ChildOutcome inChild(const std::function<void(int outFd, int errFd)>& body) {
  int out[2];
  int err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    ::close(err[0]);
    body(out[1], err[1]);
    ::_exit(0);
  }
  ::close(out[1]);
  ::close(err[1]);
  std::atomic<bool> reaped{false};
  std::thread killer([&] {
    for (int i = 0; i < 200 && !reaped; ++i) std::this_thread::sleep_for(100ms);
    if (!reaped) ::kill(pid, SIGKILL);
  });
  ChildOutcome outcome;
  std::thread errReader([&] { outcome.err = readAll(err[0]); });
  outcome.out = readAll(out[0]);
  errReader.join();
  int status = 0;
  ::waitpid(pid, &status, 0);
  reaped = true;
  killer.join();
  ::close(out[0]);
  ::close(err[0]);
  if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
  return outcome;
}

// Spins forever, never looking at the clock, as a decoder asked for what it
// could not give once did.
void spin() {
  for (volatile bool forever = true; forever;) {
  }
}

class SpinningBody final : public ByteSource {
  Result<std::size_t> readSome(char* /*buffer*/, std::size_t /*capacity*/) override {
    spin();
    return std::size_t{0};
  }
};

// Spins before the response arrives, or answers 200 with a body that spins.
class SpinningTransport final : public Transport {
 public:
  explicit SpinningTransport(bool inBody) : inBody_(inBody) {}
  Result<HttpResponse> roundTrip(const HttpRequest& /*request*/,
                                 TimeLimitEnd /*limitEnd*/) override {
    if (!inBody_) spin();
    HttpResponse response;
    response.status = 200;
    response.body = std::make_unique<SpinningBody>();
    return response;
  }

 private:
  bool inBody_;
};

// The process's limit with a shorter span, so that the test need not wait
// the exchange's whole limit.
class ShortLimit final : public ExchangeTimeLimit {
 public:
  ShortLimit(ExchangeTimeLimit& real, std::chrono::milliseconds span) : real_(real), span_(span) {}
  void start(std::chrono::milliseconds /*limit*/, std::string_view message) override {
    real_.start(span_, message);
  }
  void restate(std::string_view message) override { real_.restate(message); }
  void finish() override { real_.finish(); }

 private:
  ExchangeTimeLimit& real_;
  std::chrono::milliseconds span_;
};

const Getenv withKey = testing::fakeEnvironment({{"PARDENVALE_API_KEY", "k-1"}});

// What a parent may leave to the program for SIGALRM across exec.
struct Inherited {
  const char* name;
  bool blocked;
  bool ignored;
};

void inherit(const Inherited& from) {
  sigset_t alarm;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  if (from.blocked) ::pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
  if (from.ignored) ::signal(SIGALRM, SIG_IGN);
}

// Whatever spins, the run ends at the limit with the message of the step it
// was in: no response yet, or a body that cannot be read to its end; and so
// it does when the parent left SIGALRM blocked or ignored.
TEST(ProcessTimeLimit, EndsTheRunWhileTheExchangeSpins) {
  const Inherited parents[] = {
      {"SIGALRM as a shell leaves it", false, false},
      {"SIGALRM blocked", true, false},
      {"SIGALRM ignored", false, true},
      {"SIGALRM blocked and ignored", true, true},
  };
  for (const Inherited& parent : parents) {
    for (bool inBody : {false, true}) {
      SCOPED_TRACE(std::string(parent.name) + (inBody ? ", in the body" : ", before the response"));
      ChildOutcome outcome = inChild([inBody, &parent](int outFd, int errFd) {
        inherit(parent);
        ProcessTimeLimit timeLimit(errFd);
        ShortLimit limit(timeLimit, 300ms);
        SpinningTransport transport(inBody);
        FdWriter out(outFd);
        FdWriter err(errFd);
        run({"status", "r1"}, withKey, &transport, out, err, &limit);
      });
      EXPECT_EQ(outcome.exitCode, 1);
      EXPECT_EQ(outcome.out, "");
      EXPECT_EQ(outcome.err, inBody ? "pardenvale: invalid API response: expected one JSON "
                                      "envelope object\n"
                                    : "pardenvale: API request timed out\n");
    }
  }
}

TEST(ProcessTimeLimit, StoppedInTimeItEndsNothing) {
  ChildOutcome outcome = inChild([](int /*outFd*/, int errFd) {
    ProcessTimeLimit timeLimit(errFd);
    timeLimit.start(200ms, "expired");
    timeLimit.finish();
    std::this_thread::sleep_for(500ms);
  });
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.err, "");
}

#ifndef PV_SANITIZED
// A sanitizer's allocator reports a failed allocation itself instead of
// calling the new-handler.
TEST(EndRunWhenMemoryRunsOut, AFailedAllocationEndsTheRunWithItsLine) {
  if (!testing::addressSpaceLimitHolds()) {
    GTEST_SKIP() << "RLIMIT_AS is not applied here (as under qemu-user): no allocation fails";
  }
  ChildOutcome outcome = inChild([](int /*outFd*/, int errFd) {
    endRunWhenMemoryRunsOut(errFd, "out of memory");
    rlimit limit{std::size_t{512} << 20, std::size_t{512} << 20};
    ::setrlimit(RLIMIT_AS, &limit);
    std::vector<char> huge(std::size_t{1} << 30, 'x');
    // Not reached; the use keeps the allocation from being left out.
    if (::write(errFd, huge.data(), 1) < 0) ::_exit(3);
  });
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.err, "pardenvale: out of memory\n");
}
#endif

}  // namespace
}  // namespace pv
