/*
 * Makes up the progress of recordings that move through three stages as time passes. No timer
 * runs: the first question about an id stores its start time, and each later answer is worked out
 * from the time elapsed since. progress() turns that into a processing, completed or failed
 * document, and record() wraps the same document in a whole recording. The start times are shared
 * between threads and guarded by a mutex.
 */
#include "timed.h"

#include <array>
#include <cmath>

#include "documents.h"

namespace pv::sandbox {

namespace {

struct Stage {
  std::string_view name;
  std::string_view displayName;
};

// The order matters: the number of whole stages done is used as an index here, and failed() names
// the entry at index 2, the stage that `failingStage` points to.
constexpr std::array<Stage, 3> stages = {{{"queued", "Waiting in queue"},
                                          {"transcribing", "Transcribing audio"},
                                          {"summarizing", "Writing the summary"}}};
// The failure comes when the summary begins.
constexpr double failingStage = 2;

void add(RawJson& object, std::string_view key, std::string_view text) {
  object.set(key, RawJson::string(text));
}

void add(RawJson& object, std::string_view key, long long number) {
  object.set(key, RawJson::number(number));
}

RawJson failed(const std::string& id) {
  RawJson out = RawJson::object();
  add(out, "recordingId", id);
  add(out, "recordingStatus", "failed");
  add(out, "state", "failed");
  add(out, "status", "failed");
  add(out, "stage", stages[2].name);
  add(out, "stageDisplayName", stages[2].displayName);
  add(out, "stageProgress", 0);
  // Two of three stages, 2 * 100 / 3 cut to 66, in line with how processing() computes it.
  add(out, "overallProgress", 66);
  add(out, "automaticAttempt", 1);
  add(out, "errorCode", "SUMMARY_FAILED");
  add(out, "errorMessage", "The summary could not be written.");
  out.set("retryable", RawJson::boolean(true));
  return out;
}

// Needs `done` below `total`, and `total` at most 3, or the index would run past `stages`;
// progress() sees to both. With `done` 2.5, `total` 3 and stages of 4000 ms, the stage is
// "summarizing" at 50, overall progress is 83 and 2 seconds remain.
RawJson processing(const std::string& id, double done, double total,
                   std::chrono::milliseconds stage) {
  auto index = static_cast<std::size_t>(done);
  RawJson out = RawJson::object();
  add(out, "recordingId", id);
  add(out, "recordingStatus", "processing");
  add(out, "state", index == 0 ? "queued" : "running");
  add(out, "status", "processing");
  add(out, "stage", stages[index].name);
  add(out, "stageDisplayName", stages[index].displayName);
  add(out, "stageProgress", static_cast<long long>((done - static_cast<double>(index)) * 100));
  add(out, "overallProgress", static_cast<long long>(done * 100 / 3));
  // Rounded up, so that it does not show 0 while there is still time to go. For a recording that
  // will fail, it counts down to the failure.
  add(out, "estimatedRemainingSeconds",
      static_cast<long long>(
          std::ceil((total - done) * static_cast<double>(stage.count()) / 1000)));
  add(out, "automaticAttempt", 1);
  return out;
}

}  // namespace

TimedRecordings::TimedRecordings(std::chrono::milliseconds stage, Clock clock)
    : stage_(stage), clock_(std::move(clock)) {}

// Matches the bare prefix or the prefix followed by "-": "timed-success" and "timed-success-2"
// count, "timed-successful" does not. An id that starts with the prefix without being equal to it
// is longer, so the character read after it exists.
std::optional<TimedRecordings::Outcome> TimedRecordings::outcomeOf(std::string_view recordingId) {
  for (auto [prefix, outcome] : {std::pair{std::string_view("timed-success"), Outcome::Success},
                                 std::pair{std::string_view("timed-failure"), Outcome::Failure}}) {
    if (recordingId == prefix ||
        (recordingId.starts_with(prefix) && recordingId[prefix.size()] == '-')) {
      return outcome;
    }
  }
  return std::nullopt;
}

// Stages done so far as a fraction: 6000 ms into stages of 4000 ms gives 1.5. It can grow past 3,
// so callers compare it with an end.
double TimedRecordings::stagesDone(const std::string& recordingId) {
  std::chrono::steady_clock::time_point now = clock_();
  std::lock_guard lock(mutex_);
  // Inserts only when the id is new, so the first question starts the clock and later ones keep
  // that start.
  auto [entry, first] = started_.try_emplace(recordingId, now);
  // Without a positive stage length everything counts as done at once, which also avoids dividing
  // by zero.
  if (stage_.count() <= 0) return static_cast<double>(stages.size());
  std::chrono::duration<double, std::milli> elapsed = now - entry->second;
  return elapsed.count() / static_cast<double>(stage_.count());
}

// A success ends after 3 stages and a failure after 2, so both kinds give the same stages until
// the summary would begin.
RawJson TimedRecordings::progress(const std::string& recordingId, Outcome outcome) {
  double done = stagesDone(recordingId);
  double end = outcome == Outcome::Success ? static_cast<double>(stages.size()) : failingStage;
  if (done >= end)
    return outcome == Outcome::Success ? completedProgress(recordingId) : failed(recordingId);
  return processing(recordingId, done, end, stage_);
}

RawJson TimedRecordings::record(const std::string& recordingId, Outcome outcome) {
  // Asked for once, so that the recording's status and its nested progress come from the same
  // moment and cannot disagree.
  RawJson progressNow = progress(recordingId, outcome);
  // Copied out here because `progressNow` is moved into the recording further down.
  std::string status = progressNow.find("status")->textForm();
  RawJson out = RawJson::object();
  add(out, "recordingId", recordingId);
  add(out, "title",
      outcome == Outcome::Success ? "Timed recording headed for success"
                                  : "Timed recording headed for failure");
  add(out, "status", status);
  add(out, "sourceType", "direct");
  out.set("progress", std::move(progressNow));
  // The key is set in each case, but gets a summary only once the recording has succeeded.
  RawJson result;
  if (status == "success") {
    result = RawJson::object();
    add(result, "summary", "Processing finished.");
  }
  out.set("result", std::move(result));
  return out;
}

}  // namespace pv::sandbox
