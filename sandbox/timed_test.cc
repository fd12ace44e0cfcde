/*
 * Checks which ids name a timed recording and how its progress and detail documents change as
 * stages pass. The fixture's TimedRecordings takes its time from now_, so a test moves the clock
 * by assignment and never sleeps. A stage lasts 1000 ms, and because an id's clock starts at its
 * first request, each timeline test asks once at the start before it asks later.
 */
#include "timed.h"

#include <gtest/gtest.h>

#include "json_writer.h"

namespace pv::sandbox {
namespace {

using namespace std::chrono_literals;

TEST(TimedRecordings, RecognisesTheirIds) {
  using Outcome = TimedRecordings::Outcome;
  struct Case {
    std::string id;
    std::optional<Outcome> outcome;
  };
  // The dash may end the id, as in "timed-failure-", but another letter right after the outcome
  // word, or a capital T, gives nullopt.
  const Case cases[] = {
      {"timed-success", Outcome::Success},
      {"timed-success-run 7", Outcome::Success},
      {"timed-failure", Outcome::Failure},
      {"timed-failure-", Outcome::Failure},
      {"timed-successful", std::nullopt},
      {"Timed-success", std::nullopt},
      {"timed-", std::nullopt},
      {"rec-7", std::nullopt},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.id);
    EXPECT_EQ(TimedRecordings::outcomeOf(row.id), row.outcome);
  }
}

class TimedTest : public ::testing::Test {
 protected:
  // The state, stage and overall progress of `id` at `at` after its first request.
  std::string at(std::chrono::milliseconds when, const std::string& id,
                 TimedRecordings::Outcome outcome) {
    // Counts from start_, not from the previous call, so the offsets of successive calls do not
    // add up.
    now_ = start_ + when;
    RawJson progress = recordings_.progress(id, outcome);
    return progress.find("state")->textForm() + " " + progress.find("stage")->textForm() + " " +
           progress.find("overallProgress")->textForm();
  }

  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point now_ = start_;
  // The lambda reads now_ afresh at each request, so later assignments to it take effect.
  TimedRecordings recordings_{1000ms, [this] { return now_; }};
};

TEST_F(TimedTest, MovesThroughItsStagesToSuccess) {
  using Outcome = TimedRecordings::Outcome;
  EXPECT_EQ(at(0ms, "timed-success", Outcome::Success), "queued queued 0");
  // 1.5 of the three stages are done, hence 50.
  EXPECT_EQ(at(1500ms, "timed-success", Outcome::Success), "running transcribing 50");
  EXPECT_EQ(at(2100ms, "timed-success", Outcome::Success), "running summarizing 70");
  EXPECT_EQ(at(3000ms, "timed-success", Outcome::Success), "completed done 100");
  // Another id starts its own clock.
  EXPECT_EQ(at(3000ms, "timed-success-2", Outcome::Success), "queued queued 0");
}

TEST_F(TimedTest, FailsWhenTheSummaryBegins) {
  using Outcome = TimedRecordings::Outcome;
  EXPECT_EQ(at(0ms, "timed-failure", Outcome::Failure), "queued queued 0");
  // 1.999 of 3 stages is 66.6 percent, rounded down to 66; 1 ms later the summary begins and fails
  // at that same figure.
  EXPECT_EQ(at(1999ms, "timed-failure", Outcome::Failure), "running transcribing 66");
  EXPECT_EQ(at(2000ms, "timed-failure", Outcome::Failure), "failed summarizing 66");
  RawJson record = recordings_.record("timed-failure", Outcome::Failure);
  EXPECT_EQ(record.find("status")->textForm(), "failed");
  EXPECT_TRUE(record.find("result")->isNull());
  EXPECT_EQ(record.find("progress")->find("retryable")->textForm(), "true");
}

TEST_F(TimedTest, HasAResultOnlyOnceCompleted) {
  using Outcome = TimedRecordings::Outcome;
  now_ = start_;
  EXPECT_TRUE(recordings_.record("timed-success", Outcome::Success).find("result")->isNull());
  now_ = start_ + 3000ms;
  RawJson done = recordings_.record("timed-success", Outcome::Success);
  EXPECT_EQ(jsonText(*done.find("result"), Layout::Compact),
            R"({"summary":"Processing finished."})");
}

}  // namespace
}  // namespace pv::sandbox
