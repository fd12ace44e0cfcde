#pragma once

#include <sys/types.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace pv::process {

// How a program ended: by exiting with a code, or by a signal.
struct Ending {
  int exitCode = -1;  // -1 when a signal ended it
  int signal = 0;     // 0 when it exited

  bool operator==(const Ending&) const = default;
};

// Shows an ending in failure messages.
void PrintTo(const Ending& ending, std::ostream* os);

// The ending of a program that exited with `code`.
inline Ending exited(int code) {
  return {code, 0};
}

// Both ends of a pipe, closed with the object unless closed before.
class Pipe {
 public:
  // Throws std::runtime_error when the pipe cannot be made.
  Pipe();
  ~Pipe();
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  int readEnd() const { return read_; }
  int writeEnd() const { return write_; }
  void closeReadEnd();
  void closeWriteEnd();

 private:
  int read_ = -1;
  int write_ = -1;
};

// The pardenvale binary running with `args` and exactly `environment`, its
// standard input empty and the given descriptors as its standard output and
// error. It starts with every signal at its default action and none blocked,
// as a shell starts it, whatever this process does with its own signals.
class Pardenvale {
 public:
  // Throws std::runtime_error when the program cannot be started. A non-zero
  // `addressSpaceLimit` caps its address space in bytes, as `ulimit -v` does.
  Pardenvale(const std::vector<std::string>& args, const std::vector<std::string>& environment,
             int stdoutFd, int stderrFd, std::size_t addressSpaceLimit = 0);
  // Kills the program if it is still running.
  ~Pardenvale();
  Pardenvale(const Pardenvale&) = delete;
  Pardenvale& operator=(const Pardenvale&) = delete;

  // Whether it has ended; it stays waitable.
  bool ended() const;
  // Waits for its end and tells how it came. A program still running after a
  // minute is killed, so a hang fails the test instead of stalling the suite.
  Ending wait();

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

// Reads `fd` to its end (or to EIO, as a terminal's master side reports it).
std::string readToEnd(int fd);

// Reads `fd` to its end a few kilobytes at a time with a pause between reads,
// so that a writer on the other side finds the pipe full again and again.
std::string readSlowly(int fd);

}  // namespace pv::process
