#include "core/io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "testing/child_process.h"

namespace pv {
namespace {

using testing::Pipe;
using testing::readSlowly;

std::atomic<int> signalsHandled{0};

void countSignal(int /*signal*/) {
  ++signalsHandled;
}

// Sends a handled SIGUSR1 to one thread again and again until stopped, as a
// timer or a child's end would, so that it arrives while the thread waits.
class SignalStorm {
 public:
  explicit SignalStorm(pthread_t target) {
    struct sigaction action {};
    action.sa_handler = countSignal;
    sigemptyset(&action.sa_mask);
    // Without SA_RESTART a blocked call comes back with EINTR.
    action.sa_flags = 0;
    sigaction(SIGUSR1, &action, &previous_);
    sender_ = std::thread([this, target] {
      while (!stop_) {
        pthread_kill(target, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
  }
  ~SignalStorm() {
    stop_ = true;
    sender_.join();
    sigaction(SIGUSR1, &previous_, nullptr);
  }
  SignalStorm(const SignalStorm&) = delete;
  SignalStorm& operator=(const SignalStorm&) = delete;

 private:
  struct sigaction previous_ {};
  std::atomic<bool> stop_{false};
  std::thread sender_;
};

// A pipe that its reader drains slowly is full most of the time: a
// non-blocking writer waits for room in poll, a blocking one in the write
// itself, and a handled signal that comes meanwhile is no reason to fail.
TEST(FdWriter, WaitsForRoomInAFullPipe) {
  struct Case {
    const char* name;
    bool nonBlocking;
    bool signals;
  };
  const Case cases[] = {
      {"non-blocking", true, false},
      {"non-blocking, handled signals while it waits", true, true},
      {"blocking, handled signals while it waits", false, true},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    Pipe pipe;
    if (row.nonBlocking) {
      ASSERT_EQ(fcntl(pipe.writeEnd(), F_SETFL, fcntl(pipe.writeEnd(), F_GETFL) | O_NONBLOCK), 0);
    }
    std::string bytes(std::size_t{1} << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 23);
    std::string received;
    std::thread reader([&] { received = readSlowly(pipe.readEnd()); });

    signalsHandled = 0;
    Status status;
    {
      std::optional<SignalStorm> storm;
      if (row.signals) storm.emplace(pthread_self());
      status = FdWriter(pipe.writeEnd()).write(bytes);
    }
    pipe.closeWriteEnd();
    reader.join();
    EXPECT_TRUE(status.ok()) << status.error().message();
    EXPECT_EQ(received.size(), bytes.size());
    EXPECT_TRUE(received == bytes);
    if (row.signals) {
      EXPECT_GT(signalsHandled, 0);
    }
  }
}

TEST(FdWriter, WritesManyPiecesInOrderThroughPartialWrites) {
  // More pieces than one gathered write takes, of every size from empty to
  // larger than the pipe, so that writes stop inside pieces and between them.
  Pipe pipe;
  ASSERT_EQ(fcntl(pipe.writeEnd(), F_SETFL, fcntl(pipe.writeEnd(), F_GETFL) | O_NONBLOCK), 0);
  std::vector<std::string> texts;
  std::string expected;
  for (std::size_t i = 0; i < 3000; ++i) {
    // Multiples of 97 win over multiples of 7: piece 0 has 100,000 bytes, piece 7 none, piece 8
    // has 8, and piece 679, a multiple of both, has 100,000.
    std::size_t size = i % 97 == 0 ? 100'000 : i % 7 == 0 ? 0 : i % 300;
    texts.emplace_back(size, static_cast<char>('a' + i % 26));
    expected += texts.back();
  }
  // The views are taken only once texts is complete, as its growth could move the strings they
  // point into.
  std::vector<std::string_view> pieces(texts.begin(), texts.end());
  std::string received;
  std::thread reader([&] { received = readSlowly(pipe.readEnd()); });

  Status status = FdWriter(pipe.writeEnd()).writePieces(pieces);
  pipe.closeWriteEnd();
  reader.join();
  EXPECT_TRUE(status.ok()) << status.error().message();
  EXPECT_EQ(received.size(), expected.size());
  EXPECT_TRUE(received == expected);
}

// A source handed a read of no bytes could take it for the end, or wait for
// room that never comes; the read is refused before it reaches the source.
TEST(ByteSource, AReadOfNoBytesIsRefusedAndZeroMeansTheEnd) {
  class Endless final : public ByteSource {
   public:
    // Counts the reads that get past the check in read(), which shows whether a refused one
    // reached the source.
    int calls = 0;

   private:
    Result<std::size_t> readSome(char* buffer, std::size_t capacity) override {
      ++calls;
      buffer[0] = 'x';
      return std::min<std::size_t>(capacity, 1);
    }
  };
  Endless endless;
  char byte = 0;
  EXPECT_FALSE(endless.read(&byte, 0).ok());
  EXPECT_EQ(endless.calls, 0);
  EXPECT_EQ(endless.read(&byte, 1).value(), 1u);

  ViewSource view("ab");
  char buffer[4];
  EXPECT_FALSE(view.read(buffer, 0).ok());
  EXPECT_EQ(view.read(buffer, sizeof buffer).value(), 2u);
  // The text was used up by the read before, so this 0 is the end of the stream, not a refusal.
  EXPECT_EQ(view.read(buffer, sizeof buffer).value(), 0u);
}

// A source that holds its bytes lends them; any other reads into the
// caller's buffer, and a view of no bytes is refused as a read of none is.
TEST(ByteSource, AViewIsLentByASourceThatHoldsItsBytesAndReadIntoTheBufferOtherwise) {
  const std::string text = "abcdef";
  ViewSource view(text);
  char buffer[4];
  EXPECT_FALSE(view.readView(buffer, 0).ok());
  Result<std::string_view> lent = view.readView(buffer, 2);
  ASSERT_TRUE(lent.ok());
  EXPECT_EQ(lent->data(), text.data());
  EXPECT_EQ(*lent, text);
  EXPECT_EQ(view.readView(buffer, sizeof buffer).value(), "");
  EXPECT_EQ(view.read(buffer, sizeof buffer).value(), 0u);

  StringSource pieces(text, 4);
  Result<std::string_view> read = pieces.readView(buffer, sizeof buffer);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read->data(), buffer);
  EXPECT_EQ(*read, "abcd");
  EXPECT_EQ(pieces.readView(buffer, sizeof buffer).value(), "ef");
  EXPECT_EQ(pieces.readView(buffer, sizeof buffer).value(), "");
}

TEST(StringWriter, KeepsPiecesInOrder) {
  StringWriter writer;
  const std::string_view pieces[] = {"one ", "", "two", " three"};
  ASSERT_TRUE(writer.writePieces(pieces).ok());
  ASSERT_TRUE(writer.write("!").ok());
  EXPECT_EQ(writer.text(), "one two three!");
}

TEST(FdWriter, FailsOnAPipeWithoutReader) {
  // As in the program, a write to such a pipe must fail rather than end the
  // process.
  std::signal(SIGPIPE, SIG_IGN);
  for (bool nonBlocking : {false, true}) {
    SCOPED_TRACE(nonBlocking ? "non-blocking" : "blocking");
    Pipe pipe;
    if (nonBlocking) {
      ASSERT_EQ(fcntl(pipe.writeEnd(), F_SETFL, fcntl(pipe.writeEnd(), F_GETFL) | O_NONBLOCK), 0);
    }
    // Without a reader the write fails with EPIPE in both modes. In non-blocking mode this is not
    // the EAGAIN of a full pipe, so the writer reports it instead of waiting.
    pipe.closeReadEnd();
    Status status = FdWriter(pipe.writeEnd()).write("lost");
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message(), "write failed: Broken pipe");
    const std::string_view pieces[] = {"also", " lost"};
    Status gathered = FdWriter(pipe.writeEnd()).writePieces(pieces);
    ASSERT_FALSE(gathered.ok());
    EXPECT_EQ(gathered.error().message(), "write failed: Broken pipe");
  }
}

TEST(FdWriter, IsATerminalOnlyOnATerminal) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  EXPECT_TRUE(FdWriter(slave).isTerminal());
  close(slave);
  close(master);

  Pipe pipe;
  EXPECT_FALSE(FdWriter(pipe.writeEnd()).isTerminal());
  // A character device like a terminal, yet not one, so it shows that isTerminal does not go by
  // the kind of file.
  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(null, 0);
  EXPECT_FALSE(FdWriter(null).isTerminal());
  close(null);
  // StringWriter does not override isTerminal, so this tests the default in Writer.
  EXPECT_FALSE(StringWriter().isTerminal());
}

}  // namespace
}  // namespace pv
