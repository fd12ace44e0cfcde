/*
 * Checks what the program prints and which exit code it gives when it cannot do its work, plus the
 * help text. Help exits with 0, a usage error with 2 and a closing hint, and a refused or failed
 * request with 1 and no hint. The Help and CommandLine tests run without a sandbox; the Failures
 * tests use the shared one, and two of them check that the key stays out of messages and out of
 * the sandbox's log.
 */
#include <gtest/gtest.h>

#include "fixture.h"

namespace pv::e2e {
namespace {

using Failures = SandboxTest;

// Compared in full with standard output, so a change to the program's help text must be repeated
// here. Adjacent literals join, and a line ends only at \n: the list synopsis is one long line.
constexpr const char* usage =
    "Usage:\n"
    "  pardenvale [--api-key KEY] [--base-url URL] [--json] list [--page N] [--page-size N] "
    "[--status STATUS] [--source-type TYPE]\n"
    "  pardenvale [--api-key KEY] [--base-url URL] [--json] status <recordingId>\n"
    "  pardenvale [--api-key KEY] [--base-url URL] [--json] detail <recordingId> "
    "[--include-words] [--section SECTION]\n"
    "\n"
    "Sections: metadata, progress, summary, todo, outline, transcript.\n"
    "List status: processing, success, completed, failed.\n"
    "List source type: direct, youtube, realtime, system_sample.\n"
    "Global flags can also follow the command. Flags override PARDENVALE_API_KEY and\n"
    "PARDENVALE_BASE_URL. The default base URL is https://api.pardenvale.com.\n";

constexpr const char* hint = "Run pardenvale --help for usage.\n";

TEST(Help, PrintsTheUsageWithoutAnyEnvironment) {
  // The empty environment shows that help does not need an API key. The last row expects --help=no
  // to print help as well, so the attached value does not switch it off.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"-h"}, {"list", "--help"}, {"detail", "x", "--help=no"}}) {
    SCOPED_TRACE(args.front());
    EXPECT_EQ(runPardenvale(args, {}), (Outcome{0, usage, ""}));
  }
}

TEST(CommandLine, RejectsUsageErrorsWithExitCodeTwo) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> environment;
    std::string message;
  };
  // Rules out the missing key as the cause of the error in rows that test something else.
  const std::vector<std::string> withKey = {"PARDENVALE_API_KEY=k"};
  // Several rows fix which error wins. An unknown command or a bad --page value is reported even
  // when --help follows, and a missing recordingId is reported before a missing key. A key made of
  // spaces counts as missing, and --json right after --api-key is not taken as its value.
  const Case cases[] = {
      {{}, withKey, "expected a command: list, status, or detail"},
      {{"bogus", "--help"}, withKey, "unknown command; expected list, status, or detail"},
      {{"list", "--page", "0", "--help"}, withKey, "--page requires a positive integer"},
      {{"list"}, {}, "API key is required; use --api-key or PARDENVALE_API_KEY"},
      {{"list"},
       {"PARDENVALE_API_KEY=   "},
       "API key is required; use --api-key or PARDENVALE_API_KEY"},
      {{"detail"}, {}, "recordingId is required"},
      {{"status", "a", "b"}, withKey, "unexpected positional argument"},
      {{"status", "r1", "--section", "todo"},
       withKey,
       "--section requires detail and one of metadata, progress, summary, todo, outline, "
       "transcript"},
      {{"list", "--include-words"}, withKey, "--include-words requires the detail command"},
      {{"list", "--bogus"}, withKey, "unknown option"},
      {{"--api-key", "--json", "list"}, {}, "--api-key requires a value"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.message);
    EXPECT_EQ(runPardenvale(row.args, row.environment),
              (Outcome{2, "", "pardenvale: " + row.message + "\n" + hint}));
  }
}

TEST_F(Failures, AWrongKeyIsRefusedWithoutShowingIt) {
  const std::string url = sandbox_->url();
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> environment;
  };
  // The wrong key arrives through the environment, as a separate argument and after an equals
  // sign. In the last two rows the environment holds the default key that the successful tests
  // use, so the 401 also shows that the flag overrides it.
  const Case cases[] = {
      {{"list"}, clientEnvironment(url, "wrong-key-1")},
      {{"--api-key", "wrong-key-1", "status", "rec-7"}, clientEnvironment(url)},
      {{"detail", "rec-7", "--api-key=wrong-key-1", "--json"}, clientEnvironment(url)},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.args.front());
    Outcome outcome = runPardenvale(row.args, row.environment);
    EXPECT_EQ(
        outcome,
        (Outcome{1, "", "pardenvale: API returned HTTP 401 (Unauthorized); expected HTTP 200\n"}));
  }
}

TEST_F(Failures, AnUnknownEndpointIsAnHttpError) {
  // The extra path makes the client ask the running sandbox for an endpoint it does not serve, so
  // the failure is an HTTP status and not a connection error.
  EXPECT_EQ(runPardenvale({"list"}, clientEnvironment(sandbox_->url() + "/elsewhere")),
            (Outcome{1, "", "pardenvale: API returned HTTP 404 (Not Found); expected HTTP 200\n"}));
}

TEST_F(Failures, PlainHttpToARemoteHostIsRefusedBeforeConnecting) {
  // The flag must override the sandbox URL that pardenvale() puts in the environment. The address
  // belongs to a range reserved for documentation.
  EXPECT_EQ(pardenvale({"--base-url", "http://192.0.2.10", "list"}),
            (Outcome{1, "",
                     "pardenvale: remote hosts require https://; plain HTTP is allowed only for "
                     "loopback hosts\n"}));
}

TEST_F(Failures, TheSandboxLogNeverShowsTheKey) {
  ASSERT_EQ(pardenvale({"status", "rec-7"}).exitCode, 0);
  // The prefix stops before the status, so the wait ends whatever the answer was; the next check
  // then requires 200.
  std::string log = sandbox_->logOnceItHolds("GET /pardenvale/open/v1/recordings/rec-7/status ");
  EXPECT_NE(log.find("GET /pardenvale/open/v1/recordings/rec-7/status 200 "), std::string::npos)
      << log;
  // Means something only because the check above has shown that the request was logged.
  EXPECT_FALSE(showsTestKey(log)) << log;
}

}  // namespace
}  // namespace pv::e2e
