#pragma once

#include <chrono>
#include <string_view>

namespace pv {

// The exchange's time limit as the process keeps it: once it passes, the run
// ends there, whatever any thread is doing, rather than when the code that
// waits notices.
class ExchangeLimit {
 public:
  virtual ~ExchangeLimit() = default;
  // Starts the clock: unless finish() comes first, `limit` from now the run
  // writes `line` to standard error and ends with status 1.
  virtual void start(std::chrono::milliseconds limit, std::string_view line) = 0;
  // Stops the clock. Returns only while the limit has not passed; once it has,
  // the run is ending and nothing more may be written.
  virtual void finish() = 0;
};

}  // namespace pv
