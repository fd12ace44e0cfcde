#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace pv::testing {

// The C strings of `strings` followed by a null pointer, as execve and
// posix_spawn take their argument and environment lists.
std::vector<char*> nullTerminated(const std::vector<std::string>& strings);

// Runs `argv` to its end with standard output and error discarded; returns
// its exit status, or -1 when it could not start or was killed by a signal.
int runProgram(const std::vector<std::string>& argv);

// A program started in the background with its output discarded, killed and
// reaped when the object goes away.
class ChildProcess {
 public:
  // Throws std::runtime_error when the program cannot be started.
  explicit ChildProcess(const std::vector<std::string>& argv);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // False once the program has exited.
  bool running();

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

}  // namespace pv::testing
