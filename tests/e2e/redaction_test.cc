/*
 * Runs the client against a sandbox whose single record carries the test key in its raw,
 * form-escaped and path-segment-escaped forms, and checks that none of them gets printed. The
 * suite writes the record to a temporary directory and serves it from one shared sandbox. Each
 * test then compares a command's whole outcome with the expected text.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fixture.h"
#include "testing/suite_start.h"
#include "testing/temp_directory.h"

namespace pv::e2e {
namespace {

// A record that carries the key in each of its forms, as if the service echoed it.
constexpr const char* leakyRecord = R"({
  "recordingId": "leak",
  "title": "key e2e-secret 7f3a/+ inside",
  "status": "completed",
  "sourceType": "direct",
  "originalFilename": "e2e-secret+7f3a%2F%2B.m4a",
  "e2e-secret 7f3a/+": "a member named by the key",
  "progress": {"recordingId": "leak", "state": "completed", "errorMessage": "at e2e-secret%207f3a%2F+"},
  "result": null
})";

class Redaction : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    start_.run([] {
      directory_ = std::make_unique<pv::testing::TempDirectory>("pardenvale-e2e-redaction");
      // The temporary stream closes at the end of this statement, so the record is complete on
      // disk before the sandbox starts.
      std::ofstream(directory_->path() / "leak.json") << leakyRecord;
      sandbox_ = std::make_unique<Sandbox>(
          std::vector<std::string>{"--data", directory_->path().string()});
    });
  }
  void SetUp() override { start_.check(); }
  // The sandbox was started on the directory, so it goes first. Resetting an empty pointer is
  // harmless when the start failed halfway.
  static void TearDownTestSuite() {
    sandbox_.reset();
    directory_.reset();
  }

  // Searches standard output only; the tests cover standard error by expecting it to be empty.
  static Outcome pardenvale(const std::vector<std::string>& args) {
    Outcome outcome = runPardenvale(args, clientEnvironment(sandbox_->url()));
    EXPECT_FALSE(showsTestKey(outcome.out)) << outcome.out;
    return outcome;
  }

  static inline std::unique_ptr<pv::testing::TempDirectory> directory_;
  static inline std::unique_ptr<Sandbox> sandbox_;
  static inline pv::testing::SuiteStart start_;
};

// Two commands are needed to meet all three forms: the metadata holds the raw key in the title and
// the form-escaped one in the file name, while the path-escaped one sits in the progress message
// that status prints.
TEST_F(Redaction, TextOutputHidesEveryFormOfTheKey) {
  EXPECT_EQ(pardenvale({"detail", "leak", "--section", "metadata"}),
            (Outcome{0,
                     "metadata\n"
                     "recordingId: leak\n"
                     "title: key [REDACTED] inside\n"
                     "status: completed\n"
                     "sourceType: direct\n"
                     "originalFilename: [REDACTED].m4a\n",
                     ""}));
  EXPECT_EQ(pardenvale({"status", "leak"}),
            (Outcome{0, "recordingId: leak\nstate: completed\nerrorMessage: at [REDACTED]\n", ""}));
}

// The member whose name is the key must vanish altogether, not appear under a redacted name.
TEST_F(Redaction, JsonOutputHidesTheKeyAndDropsMembersNamedByIt) {
  EXPECT_EQ(pardenvale({"--json", "detail", "leak", "--section", "metadata"}),
            (Outcome{0,
                     "{\n"
                     "  \"originalFilename\": \"[REDACTED].m4a\",\n"
                     "  \"recordingId\": \"leak\",\n"
                     "  \"sourceType\": \"direct\",\n"
                     "  \"status\": \"completed\",\n"
                     "  \"title\": \"key [REDACTED] inside\"\n"
                     "}\n",
                     ""}));
}

TEST_F(Redaction, TheListShowsTheRecordWithTheKeyHidden) {
  EXPECT_EQ(pardenvale({"list"}), (Outcome{0,
                                           "leak  key [REDACTED] inside\n"
                                           "  status: completed\n"
                                           "  sourceType: direct\n"
                                           "  todoCount: 0\n"
                                           "page: 1\n"
                                           "pageSize: 20\n"
                                           "hasMore: false\n",
                                           ""}));
}

}  // namespace
}  // namespace pv::e2e
