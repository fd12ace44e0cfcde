// Standard output and error handed over in non-blocking mode, as some runners
// and language runtimes do: a full pipe is waited on, never taken for an error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "fixture.h"
#include "testing/child_process.h"

namespace pv::process {
namespace {

using testing::Ending;
using testing::exited;
using testing::Pipe;
using testing::readSlowly;
using testing::readToEnd;

using Clock = std::chrono::steady_clock;

const std::string usageError =
    "pardenvale: expected a command: list, status, or detail\n"
    "Run pardenvale --help for usage.\n";

void setNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
    throw std::runtime_error("could not make a descriptor non-blocking");
  }
}

// Writes to the non-blocking `fd` until its pipe takes no more; returns what
// was written.
std::string fillUp(int fd) {
  const std::string piece(4096, '.');
  std::string written;
  while (::write(fd, piece.data(), piece.size()) == static_cast<ssize_t>(piece.size())) {
    written += piece;
  }
  if (errno != EAGAIN) throw std::runtime_error("could not fill the pipe");
  return written;
}

// Waits, reading nothing, until the pipe read through `fd` holds as much as it
// can or the program has ended: a program with more to write then meets a
// full pipe.
void waitUntilFull(int fd, const testing::Child& program) {
  const int capacity = fcntl(fd, F_GETPIPE_SZ);
  const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(60);
  int held = 0;
  while (!program.ended() && Clock::now() < giveUp) {
    if (ioctl(fd, FIONREAD, &held) == 0 && held >= capacity) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Lets a program that has only a few bytes to write reach its first write,
// which finds the pipe full: it ends at once or waits for room.
void letItMeetTheFullPipe(const testing::Child& program) {
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(500);
  while (!program.ended() && Clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

using NonBlockingPipe = e2e::SandboxTest;

TEST_F(NonBlockingPipe, OutputWaitsForASlowReader) {
  const std::vector<std::string> args = {"detail", "gen-60m", "--section", "transcript"};
  const std::vector<std::string> environment = e2e::clientEnvironment(sandbox_->url());
  const e2e::Outcome ordinary = e2e::runPardenvale(args, environment);
  ASSERT_EQ(ordinary.exitCode, 0) << ordinary.err;
  ASSERT_GT(ordinary.out.size(), std::size_t{2} * 65536);

  Pipe out;
  Pipe err;
  setNonBlocking(out.writeEnd());
  testing::Child program = e2e::startPardenvale(args, environment, out.writeEnd(), err.writeEnd());
  out.closeWriteEnd();
  err.closeWriteEnd();
  waitUntilFull(out.readEnd(), program);
  const std::string text = readSlowly(out.readEnd());

  EXPECT_EQ(program.wait(), exited(0));
  EXPECT_EQ(readToEnd(err.readEnd()), "");
  EXPECT_EQ(text.size(), ordinary.out.size());
  EXPECT_TRUE(text == ordinary.out) << "the output differs from that of a run into a plain pipe";
}

TEST_F(NonBlockingPipe, ErrorLinesWaitForRoomInAFullPipe) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    Ending ending;
    std::string err;
  };
  const Case cases[] = {
      {"usage error", {}, exited(2), usageError},
      {"failed output", {"status", "rec-7"}, exited(1), "pardenvale: could not write output\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pipe out;
    Pipe err;
    // The output has no reader, so a run that gets that far fails to write it.
    out.closeReadEnd();
    setNonBlocking(err.writeEnd());
    const std::string filler = fillUp(err.writeEnd());
    testing::Child program = e2e::startPardenvale(c.args, e2e::clientEnvironment(sandbox_->url()),
                                                  out.writeEnd(), err.writeEnd());
    out.closeWriteEnd();
    err.closeWriteEnd();
    letItMeetTheFullPipe(program);
    const std::string text = readSlowly(err.readEnd());

    EXPECT_EQ(program.wait(), c.ending);
    ASSERT_TRUE(text.starts_with(filler));
    EXPECT_EQ(text.substr(filler.size()), c.err);
  }
}

}  // namespace
}  // namespace pv::process
