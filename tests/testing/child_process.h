#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Running programs from tests: the client itself, its sandbox, and the tools
// that some tests need. Every program starts as a shell starts it, with every
// signal at its default action and none blocked, whatever the test process
// does with its own signals, and none outlives its test.
namespace pv::testing {

// The C strings of `strings` followed by a null pointer, as execve and
// posix_spawn take their argument and environment lists.
std::vector<char*> nullTerminated(const std::vector<std::string>& strings);

// This process's environment as "NAME=VALUE" entries, for a tool that needs
// the test's own settings (its PATH, its locale).
std::vector<std::string> currentEnvironment();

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

// What a finished program left behind.
struct Outcome {
  int exitCode = -1;  // -1 when a signal ended it
  std::string out;
  std::string err;

  bool operator==(const Outcome&) const = default;
};

// Shows an outcome in failure messages.
void PrintTo(const Outcome& outcome, std::ostream* os);

// Both ends of a pipe, closed with the object unless closed before. Both are
// close-on-exec: a child gets an end only as one of its standard streams.
class Pipe {
 public:
  // Throws std::runtime_error when the pipe cannot be made.
  Pipe();
  ~Pipe();
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  // The end to read from; -1 once closed.
  int readEnd() const { return read_; }
  // The end to write to; -1 once closed.
  int writeEnd() const { return write_; }
  // Closes the read end, so that a writer meets a pipe without a reader.
  void closeReadEnd();
  // Closes the write end, so that the reader sees the end once the other
  // writers have gone.
  void closeWriteEnd();

 private:
  int read_ = -1;
  int write_ = -1;
};

// Signals a program inherits blocked or ignored, as a parent may leave them
// across exec; every other signal starts at its default action, unblocked.
struct InheritedSignals {
  std::vector<int> blocked;
  std::vector<int> ignored;
};

// How to start a program. Its standard input is always empty.
struct Launch {
  // argv[0] is a path, or a name looked up in this process's PATH.
  std::vector<std::string> argv;
  // Exactly the program's environment: nothing of this process's leaks in.
  std::vector<std::string> environment;
  // The descriptors that become its standard output and error; -1 for
  // /dev/null.
  int stdoutFd = -1;
  int stderrFd = -1;
  // Caps its address space in bytes, as `ulimit -v` does, when not 0; argv[0]
  // must then be a path.
  std::size_t addressSpaceLimit = 0;
  // Left blocked or ignored for it; argv[0] must then be a path.
  InheritedSignals inherited = {};
};

// A started program, killed and reaped when the object goes unless it was
// waited for.
class Child {
 public:
  // Throws std::runtime_error when the program cannot be started.
  explicit Child(const Launch& launch);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Whether it has ended; it stays waitable.
  bool ended() const;
  // Waits for its end and tells how it came. A program still running after a
  // minute is killed, so a hang fails the test instead of stalling the suite.
  Ending wait();
  // Asks it to end with SIGTERM and waits; kills it if it is still running
  // after `grace`.
  Ending terminate(std::chrono::milliseconds grace);
  // Kills it at once; it stays waitable.
  void kill();
  // Sends it `signal`, unless it has been reaped.
  void send(int signal);

 private:
  // Waits for its end until `deadline`, then kills it and waits on.
  Ending waitUntil(std::chrono::steady_clock::time_point deadline);

  pid_t pid_ = -1;
  bool reaped_ = false;
};

// Runs `argv` with exactly `environment` and standard input empty, and
// collects both output streams. A run that outlives a minute is killed.
Outcome runProgram(const std::vector<std::string>& argv,
                   const std::vector<std::string>& environment);

// A program left running in the background with standard output on a pipe and
// standard error in a file, such as a server that announces its address on a
// line. Asked to end with SIGTERM when the object goes, and killed if it does
// not end soon after.
class BackgroundProgram {
 public:
  // Throws std::runtime_error when the program cannot be started.
  BackgroundProgram(const std::vector<std::string>& argv,
                    const std::vector<std::string>& environment);
  ~BackgroundProgram();
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;

  // The next line of its standard output, without the line feed; throws
  // std::runtime_error when the output ends or nothing comes within a minute.
  std::string readLine();
  // Everything it has written to standard error so far.
  std::string errorOutput() const;

 private:
  std::string errorFile_;
  Pipe out_;
  std::unique_ptr<Child> child_;
  std::string pending_;
};

// Reads `fd` to its end (or to EIO, as a terminal's master side reports it).
std::string readToEnd(int fd);

// Reads `fd` to its end a few kilobytes at a time with a pause between reads,
// so that a writer on the other side finds the pipe full again and again.
std::string readSlowly(int fd);

}  // namespace pv::testing
