/*
 * Checks the `list` command against the sandbox's built-in recordings: paging, filters, text and
 * JSON output, and filter values the service refuses. Each test makes complete client runs through
 * `SandboxTest::pardenvale` and compares the whole outcome, so the expected texts depend on the
 * contents and order of that data set.
 */
#include <gtest/gtest.h>

#include "fixture.h"

namespace pv::e2e {
namespace {

using ListCommand = SandboxTest;

TEST_F(ListCommand, PrintsOnePageAsText) {
  EXPECT_EQ(pardenvale({"list", "--page-size", "3", "--page", "2"}),
            (Outcome{0,
                     "rec-retro-live  Sprint 14 retrospective\n"
                     "  status: success\n"
                     "  sourceType: realtime\n"
                     "  createdAt: 2026-03-09T15:00:00Z\n"
                     "  updatedAt: 2026-03-09T15:52:18Z\n"
                     "  durationMs: 2950000\n"
                     "  todoCount: 3\n"
                     "rec-budget-q3  Q3 budget review\n"
                     "  status: success\n"
                     "  sourceType: youtube\n"
                     "  createdAt: 2026-03-05T14:00:00Z\n"
                     "  updatedAt: 2026-03-05T15:12:40Z\n"
                     "  durationMs: 2712500\n"
                     "  todoCount: 3\n"
                     "rec-conference-talk  Conference talk (removed video)\n"
                     "  status: failed\n"
                     "  sourceType: youtube\n"
                     "  createdAt: 2026-03-04T11:20:00Z\n"
                     "  updatedAt: 2026-03-04T11:20:09Z\n"
                     "  todoCount: 0\n"
                     "page: 2\n"
                     "pageSize: 3\n"
                     "hasMore: true\n",
                     ""}));
}

// Uses both ways of giving a value, after a space and after `=`. The filters apply together:
// `rec-budget-q3` is also from youtube, but its status is success and it is left out.
TEST_F(ListCommand, FiltersByStatusAndSourceType) {
  EXPECT_EQ(pardenvale({"list", "--status", "failed", "--source-type=youtube"}),
            (Outcome{0,
                     "rec-conference-talk  Conference talk (removed video)\n"
                     "  status: failed\n"
                     "  sourceType: youtube\n"
                     "  createdAt: 2026-03-04T11:20:00Z\n"
                     "  updatedAt: 2026-03-04T11:20:09Z\n"
                     "  todoCount: 0\n"
                     "page: 1\n"
                     "pageSize: 20\n"
                     "hasMore: false\n",
                     ""}));
}

// Each filter alone has a match in the data set, a completed sample and a realtime retrospective,
// but no recording meets both. An empty result is not an error: the exit code stays 0 and the
// paging lines are still printed.
TEST_F(ListCommand, SaysSoWhenNothingMatches) {
  EXPECT_EQ(pardenvale({"list", "--status", "completed", "--source-type", "realtime"}),
            (Outcome{0, "No recordings found.\npage: 1\npageSize: 20\nhasMore: false\n", ""}));
}

TEST_F(ListCommand, PrintsTheWholeDocumentAsJson) {
  EXPECT_EQ(pardenvale({"list", "--json", "--source-type", "system_sample"}),
            (Outcome{0,
                     "{\n"
                     "  \"hasMore\": false,\n"
                     "  \"list\": [\n"
                     "    {\n"
                     "      \"createdAt\": \"2026-01-15T08:00:00Z\",\n"
                     "      \"durationMs\": 95000,\n"
                     "      \"recordingId\": \"rec-welcome-sample\",\n"
                     "      \"sourceType\": \"system_sample\",\n"
                     "      \"status\": \"completed\",\n"
                     "      \"title\": \"Welcome to Pardenvale: tips \\u0026 tricks "
                     "\\u003csample\\u003e\",\n"
                     "      \"todoCount\": 2,\n"
                     "      \"updatedAt\": \"2026-01-15T08:03:30Z\"\n"
                     "    }\n"
                     "  ],\n"
                     "  \"page\": 1,\n"
                     "  \"pageSize\": 20,\n"
                     "  \"total\": 1\n"
                     "}\n",
                     ""}));
}

// A page past the end is a normal answer with an empty list, and `total` still gives all 8
// recordings.
TEST_F(ListCommand, PrintsAnEmptyPageAsJson) {
  EXPECT_EQ(pardenvale({"--json", "list", "--page", "5"}), (Outcome{0,
                                                                    "{\n"
                                                                    "  \"hasMore\": false,\n"
                                                                    "  \"list\": [],\n"
                                                                    "  \"page\": 5,\n"
                                                                    "  \"pageSize\": 20,\n"
                                                                    "  \"total\": 8\n"
                                                                    "}\n",
                                                                    ""}));
}

// Expects exit code 1 and not 2: the client does not check filter values itself but sends them on,
// and the refusal comes back as a response code that is not OK. That is why the usage hint is
// absent as well.
TEST_F(ListCommand, ReportsAFilterValueTheServiceRejects) {
  for (const char* option : {"--status=bogus", "--source-type=upload"}) {
    SCOPED_TRACE(option);
    EXPECT_EQ(pardenvale({"list", option}),
              (Outcome{1, "", "pardenvale: API rejected the request: response code is not OK\n"}));
  }
}

}  // namespace
}  // namespace pv::e2e
