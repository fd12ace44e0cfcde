#pragma once

#include <string>
#include <vector>

#include "client/exchange_time_limit.h"
#include "client/http.h"
#include "core/getenv.h"
#include "core/io.h"

namespace pv {

// Runs one invocation of the program and returns its exit code: 0 for help or
// success, 2 for a rejected command line, 1 for a failed request or output.
// Reaches the environment, the network and the streams only through its
// parameters; a null `transport` selects the default one. `limit`, where
// given, keeps the exchange's time limit at the level of the process.
int run(const std::vector<std::string>& args, const Getenv& getenv, Transport* transport,
        Writer& stdoutWriter, Writer& stderrWriter, ExchangeTimeLimit* limit = nullptr);

}  // namespace pv
