#pragma once

#include <chrono>
#include <string_view>

namespace pv {

// The exchange's time limit as the process keeps it: once it passes, the run
// ends there, whatever any thread is doing, rather than when the code that
// waits notices.
class ExchangeTimeLimit {
 public:
  virtual ~ExchangeTimeLimit() = default;
  // Starts the clock: unless finish() comes first, `limit` from now the run
  // ends with `message` as its error and status 1.
  virtual void start(std::chrono::milliseconds limit, std::string_view message) = 0;
  // From now on the run ends with `message` instead: the exchange has moved
  // on to a step whose running out of time is told otherwise.
  virtual void restate(std::string_view message) = 0;
  // Stops the clock. Returns only while the limit has not passed; once it has,
  // the run is ending and nothing more may be written.
  virtual void finish() = 0;
};

}  // namespace pv
