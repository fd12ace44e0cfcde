#include "testing/address_space_limit.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <stdexcept>

namespace pv::testing {

bool addressSpaceLimitHolds() {
  // A mapping twice the cap cannot fit whatever the process already holds.
  // The probe runs in a child, as the limit cannot be lifted again; between
  // fork and _exit it makes only async-signal-safe calls.
  constexpr std::size_t cap = std::size_t{1} << 30;
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("could not start a child process");
  if (pid == 0) {
    rlimit limit{cap, cap};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
    void* mapping = mmap(nullptr, 2 * cap, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    _exit(mapping == MAP_FAILED ? 0 : 1);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("could not wait for a child process");
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace pv::testing
