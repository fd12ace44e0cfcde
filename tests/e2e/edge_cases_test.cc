/*
 * Runs list, status and detail against a sandbox started with --edge-cases and compares each
 * output with a file of expected text. The suite starts one sandbox, keeps it in a static member
 * for all rows and drops it at the end. Each table row is a separate run of the program that must
 * exit with 0 and leave standard error empty.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "fixture.h"

namespace pv::e2e {
namespace {

// The whole text of the expected output `name`, written by hand from the
// rules of the views and of the JSON output.
std::string expected(const std::string& name) {
  // Binary mode keeps line endings and other bytes as stored, since the comparison is exact.
  std::ifstream file(std::string(PV_E2E_EXPECTED_DIR) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  // A failed open leaves the stream in a failed state, which is reported here with the file's
  // name. The function then goes on and returns an empty string; ASSERT could not be used, as it
  // needs a function returning void.
  EXPECT_TRUE(file) << "cannot read " << name;
  return text.str();
}

class EdgeCases : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The start runs inside start_, which SetUp consults before each test. The lambda needs no
    // capture because sandbox_ is static.
    start_.run(
        [] { sandbox_ = std::make_unique<Sandbox>(std::vector<std::string>{"--edge-cases"}); });
  }
  // Destroys the sandbox when the suite ends instead of leaving it to static destruction at
  // program exit.
  static void TearDownTestSuite() { sandbox_.reset(); }
  void SetUp() override { start_.check(); }

  // Null until SetUpTestSuite has filled it; the test body dereferences it without a check of its
  // own.
  static inline std::unique_ptr<Sandbox> sandbox_;
  static inline testing::SuiteStart start_;
};

// Every command, and every section in text and in JSON, on the records of the
// edge-case set.
TEST_F(EdgeCases, EveryCommandAndSectionPrintsAsTheRulesSay) {
  // A slash would split the URL path and a percent sign would start an escape, so this id works
  // only if it is encoded in the request. It is passed unencoded on the command line.
  const std::string escapedId = "edge id/ü+%";
  struct Case {
    std::vector<std::string> args;
    std::string file;
  };
  const Case cases[] = {
      {{"list"}, "list.txt"},
      {{"--json", "list", "--page", "2"}, "list-page-2.json"},
      {{"status", "edge-progress"}, "status-progress.txt"},
      {{"--json", "status", "edge-progress"}, "status-progress.json"},
      {{"status", "edge-numbers"}, "status-numbers.txt"},
      {{"status", escapedId}, "status-escaped-id.txt"},
      {{"detail", "edge-texts"}, "detail-texts.txt"},
      {{"--json", "detail", "edge-texts"}, "detail-texts.json"},
      {{"detail", escapedId, "--section", "metadata"}, "detail-escaped-id-metadata.txt"},
      {{"detail", "edge-duplicates", "--section", "metadata"}, "detail-duplicates-metadata.txt"},
      {{"--json", "detail", "edge-duplicates", "--section", "progress"},
       "detail-duplicates-progress.json"},
      {{"--json", "detail", "edge-numbers", "--section", "metadata"},
       "detail-numbers-metadata.json"},
      {{"detail", "edge-numbers", "--section", "outline"}, "detail-numbers-outline.txt"},
      {{"detail", "edge-numbers", "--section", "todo"}, "detail-numbers-todo.txt"},
      {{"detail", "edge-progress"}, "detail-progress.txt"},
      {{"--json", "detail", "edge-progress", "--section", "summary"},
       "detail-progress-summary.json"},
      {{"--json", "detail", "edge-progress", "--section", "metadata"},
       "detail-progress-metadata.json"},
      {{"detail", "edge-todo", "--section", "todo"}, "detail-todo-todo.txt"},
      {{"--json", "detail", "edge-todo", "--section", "todo"}, "detail-todo-todo.json"},
      {{"detail", "edge-todo", "--section", "summary"}, "detail-todo-summary.txt"},
      {{"detail", "edge-outline", "--section", "outline"}, "detail-outline-outline.txt"},
      {{"--json", "detail", "edge-outline", "--section", "outline"}, "detail-outline-outline.json"},
      {{"detail", "edge-outline", "--section", "summary"}, "detail-outline-summary.txt"},
      {{"detail", "edge-transcript-string", "--section", "transcript"},
       "detail-transcript-string-transcript.txt"},
      {{"--json", "detail", "edge-transcript-string", "--section", "transcript"},
       "detail-transcript-string-transcript.json"},
      {{"--json", "detail", "edge-transcript-string", "--section", "summary"},
       "detail-transcript-string-summary.json"},
      {{"detail", "edge-segments-empty", "--section", "transcript"},
       "detail-segments-empty-transcript.txt"},
      {{"detail", "edge-segments", "--section", "transcript", "--include-words"},
       "detail-segments-transcript.txt"},
  };
  for (const Case& row : cases) {
    // File names are unique in the table, so the name alone identifies the failing row.
    SCOPED_TRACE(row.file);
    EXPECT_EQ(runPardenvale(row.args, clientEnvironment(sandbox_->url())),
              (Outcome{0, expected(row.file), ""}));
  }
}

}  // namespace
}  // namespace pv::e2e
