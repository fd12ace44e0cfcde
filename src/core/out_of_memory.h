#pragma once

#include <cstdlib>
#include <new>

namespace pv {

// Ends the run for want of memory the way a failed operator new does, for
// allocations that do not go through it (mapped chunks, C libraries): through
// the installed new-handler, which in the program writes its one line and
// exits, or by aborting where there is none.
[[noreturn]] inline void outOfMemory() {
  if (std::new_handler handler = std::get_new_handler()) handler();
  std::abort();
}

}  // namespace pv
