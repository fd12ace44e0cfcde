#pragma once

namespace pv::testing {

// Whether a cap on the address space (RLIMIT_AS, as `ulimit -v` sets it) stops
// a mapping past it in this process's children. qemu-user takes the call and
// ignores it, since the emulator needs the host's address space for itself, so
// a test that runs a program out of memory that way has nothing to show there.
bool addressSpaceLimitHolds();

}  // namespace pv::testing
