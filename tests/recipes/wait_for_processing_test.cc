// examples/wait-for-processing.sh: polling a recording's status until its
// processing ends, with a deadline.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "fixture.h"
#include "recipe_bench.h"

namespace pv::recipes {
namespace {

using e2e::Sandbox;
using ::testing::IsEmpty;
using ::testing::SizeIs;

constexpr std::string_view script = "wait-for-processing.sh";
// Short pauses, so that the timed recordings' short stages are seen through.
const std::vector<std::string> quickPolls = {"-i", "20", "-m", "80"};

// One run of the script against a sandbox of its own. The exit status tells the endings apart: 0
// for completed, 3 for failed and 4 for a deadline that passed first.
struct WaitCase {
  std::string name;
  // Empty starts the sandbox with its defaults, which is enough for recordings that have already
  // ended.
  std::vector<std::string> sandboxArgs;
  std::vector<std::string> scriptArgs;  // after quickPolls
  int exitCode;
  // The whole of standard error; empty means that the script must say nothing while it waits or
  // when it succeeds.
  std::string err;
  std::string lastState;  // of the status document on standard output
};

TEST(WaitForProcessing, EndsWithTheOutcomeOfProcessing) {
  // The timed rows use stages short enough to be polled through to the end. The deadline row does
  // the opposite: --stage-ms 60000 against -t 1 keeps the recording in its first state, so the
  // last document still says queued.
  const WaitCase cases[] = {
      {"a recording whose processing succeeds",
       {"--stage-ms", "100"},
       {"timed-success-1"},
       0,
       "",
       "\"completed\""},
      {"a recording whose processing fails",
       {"--stage-ms", "100"},
       {"timed-failure-1"},
       3,
       "wait-for-processing.sh: processing failed: SUMMARY_FAILED: The summary could not be "
       "written.\n",
       "\"failed\""},
      {"a recording that is done already", {}, {"rec-7"}, 0, "", "\"completed\""},
      {"a recording that failed already",
       {},
       {"rec-conference-talk"},
       3,
       "wait-for-processing.sh: processing failed: SOURCE_UNAVAILABLE: The video is private or "
       "has been removed.\n",
       "\"failed\""},
      {"a deadline that comes before the end",
       {"--stage-ms", "60000"},
       {"-t", "1", "timed-success-1"},
       4,
       "wait-for-processing.sh: the deadline passed before processing ended\n",
       "\"queued\""},
  };
  for (const WaitCase& row : cases) {
    SCOPED_TRACE(row.name);
    Sandbox sandbox(row.sandboxArgs);
    RecipeBench bench(sandbox.url());
    std::vector<std::string> args = joined(quickPolls, row.scriptArgs);
    Outcome outcome = bench.run(script, args);
    EXPECT_EQ(outcome.exitCode, row.exitCode);
    EXPECT_EQ(outcome.err, row.err);
    // jq -c prints a string with its quotes and a line feed, so lastState holds the quotes and the
    // line feed is added here. One line is expected, so printing a document for each poll would
    // fail, and so would printing none when the script exits with 3 or 4.
    EXPECT_EQ(jqCompact(".state", outcome.out), row.lastState + "\n");
  }
}

TEST(WaitForProcessing, PollsAgainUntilProcessingEnds) {
  Sandbox sandbox({"--stage-ms", "100"});
  RecipeBench bench(sandbox.url());
  std::vector<std::string> args = quickPolls;
  args.emplace_back("timed-success-1");
  // The runs are worth examining only if the wait ended well, so the test stops here otherwise.
  ASSERT_EQ(bench.run(script, args).exitCode, 0);
  // The first request starts the recording's clock, so it finds it queued.
  std::vector<std::vector<std::string>> runs = bench.clientRuns();
  // Only a lower bound: one poll finds the recording queued and a later one finds it completed,
  // but how many fall between depends on timing.
  EXPECT_GE(runs.size(), 2u);
  for (const std::vector<std::string>& run : runs) {
    // The script's own -i and -m must not reach the client, and every poll must ask the same
    // thing.
    EXPECT_EQ(run, (std::vector<std::string>{"status", "timed-success-1", "--json"}));
  }
}

// The service's texts reach the terminal without the control characters that
// would make it clear the screen or retitle the window.
TEST(WaitForProcessing, ShowsTheServicesErrorWithoutControlCharacters) {
  // Declared before the sandbox so that it is destroyed after it: the directory has to exist as
  // long as the sandbox may read from it.
  pv::testing::TempDirectory data("pardenvale-recipe-data");
  std::ofstream(data.path() / "hostile.json") << R"({
    "recordingId": "hostile", "result": null,
    "progress": {"recordingId": "hostile", "state": "failed",
                 "errorCode": "E\u001b]0;owned\u0007", "errorMessage": "gone\u001b[2J\u009b\nnow"}})";
  Sandbox sandbox({"--data", data.path().string()});
  RecipeBench bench(sandbox.url());
  Outcome outcome = bench.run(script, {"hostile"});
  EXPECT_EQ(outcome.exitCode, 3);
  EXPECT_EQ(outcome.err, "wait-for-processing.sh: processing failed: E?]0;owned?: gone?[2J??now\n");
}

// A failed request ends the wait at once, with the client's message and exit
// status: retrying is another recipe's business.
TEST(WaitForProcessing, PassesOnTheClientsFailure) {
  Sandbox sandbox;
  // The ".." row is refused by the client, not by the script, so it too counts as one run and ends
  // with the client's exit status 2.
  const std::pair<std::string, Outcome> cases[] = {
      {"no-such-recording",
       {1, "", "pardenvale: API rejected the request: response code is not OK\n"}},
      {"fault-503",
       {1, "", "pardenvale: API returned HTTP 503 (Service Unavailable); expected HTTP 200\n"}},
      {"..", {2, "", "pardenvale: invalid recordingId\nRun pardenvale --help for usage.\n"}},
  };
  for (const auto& [id, expected] : cases) {
    SCOPED_TRACE(id);
    RecipeBench bench(sandbox.url());
    EXPECT_EQ(bench.run(script, {id}), expected);
    EXPECT_THAT(bench.clientRuns(), SizeIs(1));
  }
}

TEST(WaitForProcessing, RefusesAMalformedCommandLine) {
  Sandbox sandbox;
  // In order: no id, two ids, a deadline that is not a number, a zero pause, an unknown option,
  // and an id that starts with a dash even though "--" ends the options.
  const std::vector<std::string> refused[] = {{},
                                              {"rec-7", "rec-8"},
                                              {"-t", "soon", "rec-7"},
                                              {"-i", "0", "rec-7"},
                                              {"-x", "rec-7"},
                                              {"--", "-rec-7"}};
  for (const std::vector<std::string>& args : refused) {
    SCOPED_TRACE(::testing::PrintToString(args));
    RecipeBench bench(sandbox.url());
    Outcome outcome = bench.run(script, args);
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_EQ(outcome.out, "");
    // Searched for anywhere in standard error, so a line that names the fault may come before the
    // usage.
    EXPECT_THAT(outcome.err, ::testing::HasSubstr("usage: wait-for-processing.sh "));
    EXPECT_THAT(bench.clientRuns(), IsEmpty());
  }
}

}  // namespace
}  // namespace pv::recipes
