#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "raw_json.h"

namespace pv::sandbox {

// Recordings whose processing moves on with time, for rehearsing scripts that
// wait for it: ids "timed-success" and "timed-failure", alone or followed by
// "-" and any text. Each id's clock starts at its first request; it then spends
// one stage time queued, one transcribing and one summarising, and ends
// completed, or fails when the summary begins.
class TimedRecordings {
 public:
  enum class Outcome { Success, Failure };
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  explicit TimedRecordings(std::chrono::milliseconds stage,
                           Clock clock = std::chrono::steady_clock::now);

  // The outcome that `recordingId` is headed for; nullopt when it names none.
  static std::optional<Outcome> outcomeOf(std::string_view recordingId);

  // The progress document of `recordingId` now. Safe from several threads.
  RawJson progress(const std::string& recordingId, Outcome outcome);
  // Its detail record now: a result only once it has completed.
  RawJson record(const std::string& recordingId, Outcome outcome);

 private:
  // How far `recordingId` has come, in stage times (fractional).
  double stagesDone(const std::string& recordingId);

  std::chrono::milliseconds stage_;
  Clock clock_;
  std::mutex mutex_;
  std::map<std::string, std::chrono::steady_clock::time_point> started_;
};

}  // namespace pv::sandbox
