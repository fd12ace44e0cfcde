/*
 * Drives the client through broken, slow and changing answers, which the sandbox gives for special
 * recording ids, list filters or start flags. Quick faults use the shared sandbox, while https,
 * time limits, periodic failures and timed recordings start their own with the flags they need.
 * Most tests compare a whole `Outcome`, built by `failure` or `usualStatus`, so the exit code and
 * both output streams are checked together. The timed recordings are instead polled through
 * `stateOf`.
 */
#include <gtest/gtest.h>

#include <thread>

#include "fixture.h"
#include "testing/test_ca.h"

namespace pv::e2e {
namespace {

using Faults = SandboxTest;

// Standard output is expected to be empty, so the client may not print part of an answer before it
// finds the fault.
Outcome failure(const std::string& message) {
  return {1, "", "pardenvale: " + message + "\n"};
}

// The status view of the document a fault id answers with when nothing goes
// wrong, with an errorMessage line when `errorMessage` is not empty.
Outcome usualStatus(const std::string& id, const std::string& errorMessage = "") {
  // The id is repeated in the answer because the client refuses one that names another recording,
  // as the `fault-other-id` row shows.
  return {0,
          "recordingId: " + id +
              "\nrecordingStatus: success\nstate: completed\nstatus: success\nstage: done\n"
              "stageDisplayName: Done\nstageProgress: 100\noverallProgress: 100\n"
              "estimatedRemainingSeconds: 0\nautomaticAttempt: 1\n" +
              (errorMessage.empty() ? "" : "errorMessage: " + errorMessage + "\n") +
              "retryable: false\n",
          ""};
}

// Shared by several rows: a cut, doubled or non-JSON body, and further down a stalled one, all end
// in this same message.
const std::string notOneEnvelope = "invalid API response: expected one JSON envelope object";

// Each fault called up by its recording id, or for list by its status filter,
// against the real client.
TEST_F(Faults, EachFaultGivesTheClientsMessage) {
  struct Case {
    std::vector<std::string> args;
    Outcome outcome;
  };
  // `list` takes no recording id, so its faults travel in the status filter, which the client
  // passes on unchecked. `fault-no-progress` appears twice because `detail` and `status` require
  // different fields and so name different ones. The redirect rows sit on both sides of the limit:
  // 9 still gives the usual status, 10 is already too many.
  const Case cases[] = {
      {{"status", "fault-500"},
       failure("API returned HTTP 500 (Internal Server Error); expected HTTP 200")},
      {{"detail", "fault-503"},
       failure("API returned HTTP 503 (Service Unavailable); expected HTTP 200")},
      {{"list", "--status", "fault-429"},
       failure("API returned HTTP 429 (Too Many Requests); expected HTTP 200")},
      {{"detail", "fault-truncated"}, failure(notOneEnvelope)},
      {{"status", "fault-not-json"}, failure(notOneEnvelope)},
      {{"list", "--status", "fault-two-envelopes"}, failure(notOneEnvelope)},
      {{"status", "fault-bom"}, failure(notOneEnvelope)},
      {{"detail", "fault-code-ok"}, failure("API rejected the request: response code is not OK")},
      {{"list", "--status=fault-data-null"},
       failure("invalid API response: data must be a non-null object")},
      {{"status", "fault-other-id"},
       failure("invalid API response: data.recordingId does not match the requested recordingId")},
      {{"detail", "fault-no-progress"},
       failure("invalid API response: detail requires a data.progress object")},
      {{"status", "fault-no-progress"},
       failure("invalid API response: status requires a non-empty data.state string")},
      {{"detail", "fault-no-result"},
       failure("invalid API response: detail requires data.result to be an object or null")},
      {{"status", "fault-echo-key"},
       usualStatus("fault-echo-key", "echoed key [REDACTED] / [REDACTED] / [REDACTED]")},
      {{"list", "--status", "fault-bare-list"},
       {0,
        "  An entry without recordingId\n  status: success\nbare-no-title  \n  todoCount: 0\n"
        "  \n  sourceType: direct\n",
        ""}},
      {{"status", "fault-redirect-1"}, usualStatus("fault-redirect-1")},
      {{"status", "fault-redirect-9"}, usualStatus("fault-redirect-9")},
      {{"detail", "fault-redirect-10"}, failure("redirect blocked: too many redirects")},
      {{"list", "--status", "fault-redirect-11"}, failure("redirect blocked: too many redirects")},
      {{"status", "fault-redirect-cross-origin"},
       failure("redirect blocked: destination is outside the original origin")},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.args.back());
    EXPECT_EQ(pardenvale(row.args), row.outcome);
  }
}

// Over https the answers pass through the HTTP/2 front: a downgrade can be
// refused, and a cut body is still seen as one.
TEST(FaultsOverHttps, ReachTheClientThroughTheFront) {
  // Declared before the sandbox and so destroyed after it: the sandbox and the client are both
  // given paths to its files.
  testing::TestCa ca;
  Sandbox sandbox({"--cert", ca.certFile(), "--key", ca.keyFile()});
  std::vector<std::string> trusting = clientEnvironment(sandbox.url());
  // The client gets exactly this environment, so this variable is what points it to the test CA.
  trusting.push_back("SSL_CERT_FILE=" + ca.caFile());
  struct Case {
    std::vector<std::string> args;
    Outcome outcome;
  };
  // The downgrade row needs https, since a plain http origin has nothing to be downgraded from.
  // The other rows expect the same messages as over plain http.
  const Case cases[] = {
      {{"status", "fault-redirect-downgrade"}, failure("redirect blocked: HTTPS downgrade")},
      {{"status", "fault-redirect-2"}, usualStatus("fault-redirect-2")},
      {{"detail", "fault-truncated"}, failure(notOneEnvelope)},
      {{"status", "fault-503"},
       failure("API returned HTTP 503 (Service Unavailable); expected HTTP 200")},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.args.back());
    EXPECT_EQ(runPardenvale(row.args, trusting), row.outcome);
  }
}

// The client's own 30-second limit decides these, so they run side by side:
// no headers at all, a body that stops halfway, and latency past the limit.
TEST(SlowFaults, RunIntoTheClientsTimeLimit) {
  // 40 seconds is 10 more than the client's limit of 30, so the client gives up first even on a
  // slow machine.
  Sandbox hanging({"--hang-ms", "40000"});
  Sandbox slow({"--latency-ms", "40000"});
  struct Case {
    // A reference, so that two rows can share one sandbox. Both sandboxes outlive the threads,
    // which are joined before the test ends.
    const Sandbox& sandbox;
    std::vector<std::string> args;
    Outcome outcome;
    // Written by the row's own thread and read after the join, so no lock is needed.
    Outcome seen;
  };
  // Not const, because the threads store their results in the rows. Side by side the three runs
  // take about 30 seconds instead of 90.
  Case cases[] = {
      {hanging, {"status", "fault-no-headers"}, failure("API request timed out"), {}},
      {hanging, {"detail", "fault-stalled-body"}, failure(notOneEnvelope), {}},
      {slow, {"status", "rec-7"}, failure("API request timed out"), {}},
  };
  std::vector<std::thread> runs;
  for (Case& row : cases) {
    // `row` refers to an element of `cases`, so the captured reference stays valid after the loop
    // has moved on.
    runs.emplace_back(
        [&row] { row.seen = runPardenvale(row.args, clientEnvironment(row.sandbox.url())); });
  }
  // Must come before the comparisons: it makes each `seen` complete, and destroying a thread that
  // was not joined would end the whole program.
  for (std::thread& run : runs) run.join();
  for (const Case& row : cases) {
    SCOPED_TRACE(row.args.back());
    EXPECT_EQ(row.seen, row.outcome);
  }
}

TEST(Rehearsal, EveryNthRequestFailsWithTheChosenStatus) {
  struct Case {
    std::string status;
    std::string message;
  };
  const Case cases[] = {
      {"503", "API returned HTTP 503 (Service Unavailable); expected HTTP 200"},
      {"429", "API returned HTTP 429 (Too Many Requests); expected HTTP 200"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.status);
    // A fresh sandbox for each row starts the request count again. With `--fail-every 2`, requests
    // 1 and 3 succeed and 2 and 4 fail. The pattern holds only if each client run sends exactly
    // one request, so a retry in the client would break it.
    Sandbox sandbox({"--fail-every", "2", "--fail-status", row.status});
    std::vector<Outcome> seen;
    seen.reserve(4);
    for (int i = 0; i < 4; ++i) {
      // Page 9 lies past the end of the data, which keeps the successful answer short.
      seen.push_back(runPardenvale({"list", "--page", "9"}, clientEnvironment(sandbox.url())));
    }
    Outcome empty = {0, "No recordings found.\npage: 9\npageSize: 20\nhasMore: false\n", ""};
    EXPECT_EQ(seen,
              (std::vector<Outcome>{empty, failure(row.message), empty, failure(row.message)}));
  }
}

// The state line of `pardenvale status id`.
std::string stateOf(const Sandbox& sandbox, const std::string& id) {
  Outcome outcome = runPardenvale({"status", id}, clientEnvironment(sandbox.url()));
  // The leading newline ties the match to the start of a line.
  std::size_t at = outcome.out.find("\nstate: ");
  // The returned text equals none of the state names, so a failed run shows up in the caller's
  // assertion together with the client's message.
  if (outcome.exitCode != 0 || at == std::string::npos) return "(failed) " + outcome.err;
  // 8 is the length of "\nstate: ". For "\nstate: queued\n" found at 0, the next newline is at 14,
  // and 14 - 0 - 8 gives the 6 letters of "queued".
  return outcome.out.substr(at + 8, outcome.out.find('\n', at + 1) - at - 8);
}

TEST(Rehearsal, TimedRecordingsMoveThroughTheirStagesToTheirEnd) {
  struct Case {
    std::string id;
    std::vector<std::string> states;  // in the order they can be seen
  };
  const Case cases[] = {
      {"timed-success-e2e", {"queued", "running", "completed"}},
      {"timed-failure-e2e", {"queued", "running", "failed"}},
  };
  Sandbox sandbox({"--stage-ms", "300"});
  for (const Case& row : cases) {
    SCOPED_TRACE(row.id);
    // Polled as a script would, until the state is final; each state seen
    // may only follow the ones before it.
    std::size_t reached = 0;
    // Ends once the last state is reached. 200 polls with 50 ms of sleep after each allow at least
    // 10 seconds, ample for stages of 300 ms.
    for (int poll = 0; poll < 200 && reached + 1 < row.states.size(); ++poll) {
      std::string state = stateOf(sandbox, row.id);
      // The search starts at the state already reached, so staying there or skipping ahead is
      // accepted, while a step back is not found. After "running", for example, "queued" fails.
      auto found = std::find(row.states.begin() + static_cast<std::ptrdiff_t>(reached),
                             row.states.end(), state);
      // Has to be fatal: going on would set `reached` to the size of `states` and make the index
      // below run past the end.
      ASSERT_NE(found, row.states.end()) << state;
      reached = static_cast<std::size_t>(found - row.states.begin());
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Fails when the polls ran out before the final state came.
    EXPECT_EQ(row.states[reached], row.states.back());
  }
  // With stages of one hour the recording is still in its first state when asked.
  Sandbox stopped({"--stage-ms", "3600000"});
  EXPECT_EQ(stateOf(stopped, "timed-success"), "queued");
}

}  // namespace
}  // namespace pv::e2e
