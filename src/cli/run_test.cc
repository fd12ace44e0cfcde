/*
 * Runs whole command lines through run() with a fake environment, a fake transport and in-memory
 * writers, then compares both streams and the exit code exactly. Cases that can use ordinary
 * writers go through runWith, which gathers the three results. Those where standard output must
 * fail call run() themselves. Because messages are compared in full, rewording one in the program
 * means changing it here too.
 */
#include "cli/run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/usage.h"
#include "core/invocation.h"
#include "testing/failing_writer.h"
#include "testing/fake_environment.h"
#include "testing/fake_transport.h"

namespace pv {
namespace {

using testing::FailingWriter;
using testing::fakeEnvironment;
using testing::FakeTransport;

// Expected after the message when the exit code is 2; failures with code 1 go without it.
const std::string kHint = "Run pardenvale --help for usage.\n";
// A successful answer holding one recording on page 1. SuccessWritesTheViewOnly spells out the
// text view made from it.
const std::string kListBody = R"({"code":"OK","data":{"list":[{"recordingId":"rec-7",)"
                              R"("title":"Weekly sync","status":"completed"}],"page":1}})";

struct Outcome {
  std::string out;
  std::string err;
  // run() returns 0, 1 or 2, so -1 cannot pass for one of its results.
  int code = -1;
};

Outcome runWith(const std::vector<std::string>& args, const Getenv& getenv,
                FakeTransport& transport) {
  StringWriter out;
  StringWriter err;
  Outcome outcome;
  outcome.code = run(args, getenv, &transport, out, err);
  outcome.out = out.text();
  outcome.err = err.text();
  return outcome;
}

// The rows also fix which complaint wins. Help needs no key, but a mistake standing before
// `--help` is reported instead of it: `bogus --help` and `list --page 0 --help` both end with 2.
TEST(Run, HelpAndUsageErrorsNeverReachTheService) {
  const Getenv withKey = fakeEnvironment({{"PARDENVALE_API_KEY", "zq-key"}});
  const Getenv noKey = fakeEnvironment({});
  struct Case {
    std::vector<std::string> args;
    Getenv getenv;
    std::string out;
    std::string err;
    int code;
  } cases[] = {
      {{"--help"}, noKey, usageText(), "", 0},
      {{"list", "--help"}, noKey, usageText(), "", 0},
      {{}, withKey, "", "pardenvale: expected a command: list, status, or detail\n" + kHint, 2},
      {{"bogus", "--help"},
       withKey,
       "",
       "pardenvale: unknown command; expected list, status, or detail\n" + kHint,
       2},
      {{"list", "--page", "0", "--help"},
       withKey,
       "",
       "pardenvale: --page requires a positive integer\n" + kHint,
       2},
      {{"list"},
       noKey,
       "",
       "pardenvale: API key is required; use --api-key or PARDENVALE_API_KEY\n" + kHint,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // Each row has its own transport, so a recorded request can only come from that row.
    FakeTransport transport;
    Outcome outcome = runWith(c.args, c.getenv, transport);
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err, c.err);
    EXPECT_EQ(outcome.code, c.code);
    EXPECT_TRUE(transport.requests().empty());
  }
}

TEST(Run, HelpTextNamesTheDefaultBaseUrl) {
  const std::string& text = usageText();
  ASSERT_EQ(text.back(), '\n');
  EXPECT_EQ(text.substr(0, 7), "Usage:\n");
  EXPECT_NE(text.find("\n\nSections: metadata, progress, summary, todo, outline, transcript.\n"),
            std::string::npos);
  // Built from the same constant as the help text, so changing the default base URL needs no edit
  // here.
  EXPECT_TRUE(text.ends_with("PARDENVALE_BASE_URL. The default base URL is " +
                             std::string(defaultBaseUrl) + ".\n"));
}

TEST(Run, SuccessWritesTheViewOnly) {
  FakeTransport transport;
  transport.respond(200, kListBody);
  Outcome outcome =
      runWith({"list"}, fakeEnvironment({{"PARDENVALE_API_KEY", "zq-key"}}), transport);
  EXPECT_EQ(outcome.out, "rec-7  Weekly sync\n  status: completed\npage: 1\n");
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.code, 0);
  // Stops the test here when the count is wrong, since the next check indexes the first request.
  ASSERT_EQ(transport.requests().size(), 1u);
  // With no list flags given, the URL carries no query at all.
  EXPECT_EQ(transport.requests()[0].url.toString(),
            std::string(defaultBaseUrl) + "/pardenvale/open/v1/recordings");
}

TEST(Run, RequestFailureIsOneLineWithoutHint) {
  FakeTransport transport;
  transport.fail(errTimeout);
  Outcome outcome =
      runWith({"status", "abc"}, fakeEnvironment({{"PARDENVALE_API_KEY", "zq-key"}}), transport);
  EXPECT_EQ(outcome.out, "");
  // The command line was valid, so the hint about usage would mislead and the exit code is 1
  // rather than 2.
  EXPECT_EQ(outcome.err, "pardenvale: API request timed out\n");
  EXPECT_EQ(outcome.code, 1);
}

TEST(Run, FailedOutputIsReportedWithAFixedMessage) {
  FakeTransport transport;
  transport.respond(200, kListBody);
  // runWith makes its own string writers, so the failing one has to be passed to run() directly.
  FailingWriter out;
  StringWriter err;
  int code =
      run({"list"}, fakeEnvironment({{"PARDENVALE_API_KEY", "zq-key"}}), &transport, out, err);
  EXPECT_EQ(err.text(), "pardenvale: could not write output\n");
  EXPECT_EQ(code, 1);
}

TEST(Run, HelpSucceedsEvenWhenItCannotBeWritten) {
  FakeTransport transport;
  FailingWriter out;
  StringWriter err;
  EXPECT_EQ(run({"--help"}, fakeEnvironment({}), &transport, out, err), 0);
  EXPECT_EQ(err.text(), "");
}

// The key is repeated as the page value, so a message that quoted the rejected argument would
// print it. The exact comparison shows that only the flag is named.
TEST(Run, MessagesNeverCarryTheKey) {
  FakeTransport transport;
  Outcome outcome =
      runWith({"--api-key", "s3cret", "list", "--page", "s3cret"}, fakeEnvironment({}), transport);
  EXPECT_EQ(outcome.err, "pardenvale: --page requires a positive integer\n" + kHint);
  EXPECT_EQ(outcome.code, 2);
}

}  // namespace
}  // namespace pv
