// examples/retry-transient.sh: running the client again after a failure that
// may pass, and never after one that cannot.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fixture.h"
#include "recipe_bench.h"
#include "testing/dead_ends.h"

namespace pv::recipes {
namespace {

using e2e::Sandbox;
using ::testing::IsEmpty;
using ::testing::SizeIs;

constexpr std::string_view script = "retry-transient.sh";
// Three attempts with short pauses.
const std::vector<std::string> quickRetries = {"-n", "3", "-i", "20", "-m", "40"};

// The whole standard error of one failed client run, line feed included. Tests that expect retries
// strip the line feed, because they compare line by line.
const std::string unavailable =
    "pardenvale: API returned HTTP 503 (Service Unavailable); expected HTTP 200\n";
const std::string tooMany =
    "pardenvale: API returned HTTP 429 (Too Many Requests); expected HTTP 200\n";

// The script's note after failed attempt `attempt` of three, up to the pause.
std::string retryNote(int attempt) {
  // The text has to end where withoutPauses cuts, with the space after "in" kept, or no note would
  // ever match. The "of 3" goes with the "-n 3" in quickRetries, so the two change together.
  return "retry-transient.sh: attempt " + std::to_string(attempt) +
         " of 3 failed; trying again in ";
}

// The lines of `err` with each retry note cut after "trying again in ", as the
// pause is random.
std::vector<std::string> withoutPauses(const std::string& err) {
  std::vector<std::string> lines = linesOf(err);
  for (std::string& line : lines) {
    // The marker carries its own spaces and the cut falls right after it, so a note for attempt 1
    // becomes equal to retryNote(1) whatever pause was printed. Lines without the marker, such as
    // the client's own messages, stay whole.
    std::size_t at = line.find(" trying again in ");
    if (at != std::string::npos) line.erase(at + std::string(" trying again in ").size());
  }
  return lines;
}

std::string withoutLineFeed(const std::string& line) {
  // Takes off the last character without looking at it, so `line` must end in a line feed. The
  // result then compares equal to an entry of linesOf, which has none.
  return line.substr(0, line.size() - 1);
}

// With every second request failing, the direct run below takes request 1, the script's first
// attempt is request 2 and fails, and its second attempt is request 3 and passes. That order gives
// exactly one message, one note and two runs.
TEST(RetryTransient, RunsAgainAfterATransientFailureUntilItPasses) {
  struct Case {
    std::string name;
    std::vector<std::string> sandboxArgs;
    std::string message;
  };
  const Case cases[] = {
      {"HTTP 503", {"--fail-every", "2"}, unavailable},
      {"HTTP 429", {"--fail-every", "2", "--fail-status", "429"}, tooMany},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    Sandbox sandbox(row.sandboxArgs);
    RecipeBench bench(sandbox.url());
    // The first request passes, so the script's first attempt is the second.
    Outcome first = e2e::runPardenvale({"status", "rec-7"}, e2e::clientEnvironment(sandbox.url()));
    // Stops the test here on failure, since the output of this run is the reference for the
    // script's output.
    ASSERT_EQ(first.exitCode, 0) << first.err;

    std::vector<std::string> args = joined(quickRetries, {"status", "rec-7"});
    Outcome outcome = bench.run(script, args);
    EXPECT_EQ(outcome.exitCode, 0);
    // Equal to the output of a single direct run, so the failed attempt must have added nothing to
    // standard output.
    EXPECT_EQ(outcome.out, first.out);
    // The parentheses around the vector keep the commas in its braces from splitting the macro's
    // arguments.
    EXPECT_EQ(withoutPauses(outcome.err),
              (std::vector<std::string>{withoutLineFeed(row.message), retryNote(1)}));
    // The direct run above went past the bench, so only the script's two attempts are counted.
    EXPECT_THAT(bench.clientRuns(), SizeIs(2));
  }
}

TEST(RetryTransient, GivesUpAfterTheLastAttempt) {
  struct Case {
    std::string name;
    std::vector<std::string> sandboxArgs;
    std::vector<std::string> clientArgs;
    std::string message;
  };
  // The first row makes the sandbox fail whatever is asked. The others leave it at its defaults
  // and ask for an id or status that it answers with the error, so the failure belongs to the
  // request and comes back on each attempt.
  const Case cases[] = {
      {"every request fails", {"--fail-every", "1"}, {"list"}, unavailable},
      {"HTTP 503", {}, {"status", "fault-503"}, unavailable},
      {"HTTP 429", {}, {"detail", "fault-429"}, tooMany},
      {"HTTP 500",
       {},
       {"--json", "list", "--status", "fault-500"},
       "pardenvale: API returned HTTP 500 (Internal Server Error); expected HTTP 200\n"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    Sandbox sandbox(row.sandboxArgs);
    RecipeBench bench(sandbox.url());
    std::vector<std::string> args = joined(quickRetries, row.clientArgs);
    Outcome outcome = bench.run(script, args);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.out, "");
    std::string message = withoutLineFeed(row.message);
    // Three attempts leave five lines: a message for each, and a note after the first two only. A
    // note after the third would announce a run that never comes.
    EXPECT_EQ(withoutPauses(outcome.err),
              (std::vector<std::string>{message, retryNote(1), message, retryNote(2), message}));
    EXPECT_THAT(bench.clientRuns(), SizeIs(3));
  }
}

TEST(RetryTransient, RetriesAServiceThatCannotBeReached) {
  // Held for the whole test: a port merely closed could be taken by a server
  // of a test running beside this one, and the last attempt would pass.
  testing::ClosedPort closed;
  RecipeBench bench("http://127.0.0.1:" + std::to_string(closed.port()));
  std::vector<std::string> args = joined(quickRetries, {"status", "rec-7"});
  Outcome outcome = bench.run(script, args);
  EXPECT_EQ(outcome.exitCode, 1);
  // Written without a line feed, unlike the shared messages above, because it is compared with
  // lines that are already split.
  std::string message = "pardenvale: API request failed before receiving a response";
  EXPECT_EQ(withoutPauses(outcome.err),
            (std::vector<std::string>{message, retryNote(1), message, retryNote(2), message}));
  EXPECT_THAT(bench.clientRuns(), SizeIs(3));
}

// A rejected command line, a rejected request or an answer that breaks the
// contract comes out the same however often it is asked for.
TEST(RetryTransient, NeverRetriesAFailureThatCannotPass) {
  // `expected` holds the complete standard error, so a single retry note would break the
  // comparison even if the exit code were right.
  struct Case {
    std::vector<std::string> clientArgs;
    Outcome expected;
  };
  // Several of these rows exit with 1, as HTTP 503 and 429 do in the tests above, so exit code 1
  // alone does not tell a failure worth retrying from one that is not.
  const Case cases[] = {
      {{"status"},
       {2, "", "pardenvale: recordingId is required\nRun pardenvale --help for usage.\n"}},
      {{"list", "--page", "0"},
       {2, "",
        "pardenvale: --page requires a positive integer\nRun pardenvale --help for usage.\n"}},
      {{"status", "no-such-recording"},
       {1, "", "pardenvale: API rejected the request: response code is not OK\n"}},
      {{"status", "fault-not-json"},
       {1, "", "pardenvale: invalid API response: expected one JSON envelope object\n"}},
      {{"status", "fault-other-id"},
       {1, "",
        "pardenvale: invalid API response: data.recordingId does not match the requested "
        "recordingId\n"}},
      {{"status", "fault-redirect-11"},
       {1, "", "pardenvale: redirect blocked: too many redirects\n"}},
      {{"status", "fault-redirect-cross-origin"},
       {1, "", "pardenvale: redirect blocked: destination is outside the original origin\n"}},
      {{"--base-url", "http://192.0.2.10", "list"},
       {1, "",
        "pardenvale: remote hosts require https://; plain HTTP is allowed only for loopback "
        "hosts\n"}},
  };
  // One sandbox can serve all the rows, as none depends on how many requests came before. The
  // bench is new for each row, so its count of client runs starts at zero.
  Sandbox sandbox;
  for (const Case& row : cases) {
    SCOPED_TRACE(::testing::PrintToString(row.clientArgs));
    RecipeBench bench(sandbox.url());
    std::vector<std::string> args = joined(quickRetries, row.clientArgs);
    EXPECT_EQ(bench.run(script, args), row.expected);
    EXPECT_THAT(bench.clientRuns(), SizeIs(1));
  }
}

TEST(RetryTransient, NeverRetriesAKeyThatIsRefused) {
  // The sandbox expects a different key from the one the bench hands to the client, so the request
  // is answered with HTTP 401.
  Sandbox sandbox({}, "another key");
  RecipeBench bench(sandbox.url());
  std::vector<std::string> args = joined(quickRetries, {"status", "rec-7"});
  EXPECT_EQ(
      bench.run(script, args),
      (Outcome{1, "", "pardenvale: API returned HTTP 401 (Unauthorized); expected HTTP 200\n"}));
  EXPECT_THAT(bench.clientRuns(), SizeIs(1));
}

TEST(RetryTransient, RefusesAMalformedCommandLine) {
  Sandbox sandbox;
  // In order: nothing at all, options with no client command, zero attempts, a pause that is not a
  // number, an option without its value, and an end of options with nothing after it.
  const std::vector<std::string> refused[] = {
      {}, {"-n", "3"}, {"-n", "0", "list"}, {"-i", "soon", "list"}, {"-m"}, {"--"},
  };
  for (const std::vector<std::string>& args : refused) {
    // The first list is empty, so the trace prints the whole vector; taking its front() would be
    // undefined.
    SCOPED_TRACE(::testing::PrintToString(args));
    RecipeBench bench(sandbox.url());
    Outcome outcome = bench.run(script, args);
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_THAT(outcome.err, ::testing::StartsWith("usage: retry-transient.sh "));
    EXPECT_THAT(bench.clientRuns(), IsEmpty());
  }
}

TEST(RetryTransient, KeepsTheKeyOffTheCommandLine) {
  Sandbox sandbox;
  // Naming the vector type in the first element lets the compiler deduce the list's type. The rows
  // put the key before the command as two words and after it in the "=" form, so looking only at
  // the leading options would miss the second.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--api-key", "k", "list"}, {"list", "--api-key=k"}}) {
    RecipeBench bench(sandbox.url());
    // The exit code matches that of a malformed command line, but the message names the
    // environment variable instead of printing the usage line.
    EXPECT_EQ(bench.run(script, args),
              (Outcome{2, "",
                       "retry-transient.sh: put the key in PARDENVALE_API_KEY, not on the command "
                       "line\n"}));
    EXPECT_THAT(bench.clientRuns(), IsEmpty());
  }
}

}  // namespace
}  // namespace pv::recipes
