#pragma once

#include <chrono>
#include <string_view>

#include "client/exchange_time_limit.h"

namespace pv {

// The two ways the process ends on its own: its exchange running out of time
// and its memory running out. Each writes its error line to standard error
// and exits with status 1 at once, from whichever thread meets it; only the
// first of them writes.

// The exchange's limit on a real-time interval timer, whose signal reaches
// the process even while every thread is busy or blocked. One per process.
class ProcessTimeLimit final : public ExchangeTimeLimit {
 public:
  // Takes over SIGALRM; `errorFd` receives the error line.
  explicit ProcessTimeLimit(int errorFd);
  ProcessTimeLimit(const ProcessTimeLimit&) = delete;
  ProcessTimeLimit& operator=(const ProcessTimeLimit&) = delete;

  void start(std::chrono::milliseconds limit, std::string_view message) override;
  void restate(std::string_view message) override;
  void finish() override;
};

// Makes every failed allocation, on any thread, end the run by writing the
// error line of `message` to `errorFd` and exiting with status 1, instead of
// throwing.
void endRunWhenMemoryRunsOut(int errorFd, std::string_view message);

}  // namespace pv
