#pragma once

#include <sys/types.h>

#include <ostream>
#include <string>
#include <vector>

namespace pv::e2e {

// What a finished program left behind.
struct Outcome {
  int exitCode = -1;  // -1 when a signal ended it
  std::string out;
  std::string err;

  bool operator==(const Outcome&) const = default;
};

// Shows an outcome in failure messages.
void PrintTo(const Outcome& outcome, std::ostream* os);

// Runs `argv` (argv[0] a path) with exactly `environment` ("NAME=VALUE"
// entries) and standard input empty, and collects both output streams. A run
// that outlives a minute is killed, so a hung program fails instead of
// stalling the suite.
Outcome runProgram(const std::vector<std::string>& argv,
                   const std::vector<std::string>& environment);

// A program left running in the background with standard output on a pipe and
// standard error in a file. Ended with SIGTERM when the object goes, and killed
// if it does not end by itself soon after.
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
  pid_t pid_ = -1;
  int out_ = -1;
  std::string pending_;
  std::string errorFile_;
};

}  // namespace pv::e2e
