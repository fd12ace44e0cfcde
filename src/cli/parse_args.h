#pragma once

#include <string>
#include <vector>

#include "core/error.h"
#include "core/getenv.h"
#include "core/invocation.h"
#include "core/result.h"

namespace pv {

// Signals that the command line asked for the help text; its message is never printed.
inline const Error errHelpRequested{"help requested"};

// Turns the arguments (without the program name) and the two environment variables into a
// complete Invocation, errHelpRequested, or the first usage error met from left to right.
Result<Invocation> parseArgs(const std::vector<std::string>& args, const Getenv& getenv);

}  // namespace pv
