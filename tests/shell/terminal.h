#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace pv::shell {

// A program run on a new pseudo-terminal as a user would run it in a terminal
// window: it leads its own session with the terminal as the controlling one,
// and what is typed reaches it through the terminal's line discipline. Killed
// with its whole process group when the object goes.
class Terminal {
 public:
  // Starts `argv` (argv[0] a path) with exactly `environment` on a terminal of
  // 200 columns and 50 rows. Throws std::runtime_error when it cannot.
  Terminal(const std::vector<std::string>& argv, const std::vector<std::string>& environment);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Sends `keys` as if typed.
  void type(std::string_view keys);
  // What the program has written since the last read, through the first
  // occurrence of `marker`. Throws std::runtime_error when the program ends, or
  // writes nothing for a minute before the marker; the message holds what came.
  std::string readThrough(std::string_view marker);

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  std::string pending_;
};

}  // namespace pv::shell
