// examples/list-all.sh: every page of the list as one JSON array.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fixture.h"
#include "recipe_bench.h"

namespace pv::recipes {
namespace {

using e2e::Sandbox;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr std::string_view script = "list-all.sh";

// The --page values of the client's runs, in order.
std::vector<std::string> pagesAskedFor(const std::vector<std::vector<std::string>>& runs) {
  std::vector<std::string> pages;
  for (const std::vector<std::string>& run : runs) {
    for (std::size_t i = 0; i + 1 < run.size(); ++i) {
      if (run[i] == "--page") pages.push_back(run[i + 1]);
    }
  }
  return pages;
}

struct PagingCase {
  std::string name;
  std::vector<std::string> sandboxArgs;
  std::vector<std::string> filters;  // for the script, and for the one-page reference
  std::vector<std::string> pages;    // the pages the script must ask for, in order
  std::size_t recordings;
};

// No case holds more than 100 recordings, so one page of 100 is the whole list
// to compare with.
TEST(ListAll, JoinsEveryPageIntoOneArray) {
  const PagingCase cases[] = {
      {"edge cases, five a page",
       {"--edge-cases"},
       {"--page-size", "5"},
       {"1", "2", "3", "4", "5"},
       22},
      {"edge cases, the service's page size", {"--edge-cases"}, {}, {"1", "2"}, 22},
      {"built-in set, one page", {}, {}, {"1"}, 8},
      {"a filter, one a page", {}, {"--status=success", "--page-size=1"}, {"1", "2"}, 2},
      {"a filter that matches nothing",
       {},
       {"--status", "failed", "--source-type", "realtime"},
       {"1"},
       0},
  };
  for (const PagingCase& row : cases) {
    SCOPED_TRACE(row.name);
    Sandbox sandbox(row.sandboxArgs);
    RecipeBench bench(sandbox.url());
    Outcome outcome = bench.run(script, row.filters);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_THAT(pagesAskedFor(bench.clientRuns()), ElementsAreArray(row.pages));

    std::vector<std::string> onePage = {"--json", "list"};
    onePage.insert(onePage.end(), row.filters.begin(), row.filters.end());
    onePage.insert(onePage.end(), {"--page-size", "100"});
    Outcome reference = e2e::runPardenvale(onePage, e2e::clientEnvironment(sandbox.url()));
    ASSERT_EQ(reference.exitCode, 0) << reference.err;
    EXPECT_EQ(jqCompact("length", outcome.out), std::to_string(row.recordings) + "\n");
    EXPECT_EQ(jqCompact(".", outcome.out), jqCompact(".list", reference.out));
  }
}

// A failure on any page leaves standard output empty: half a list must not
// pass for the whole of it.
TEST(ListAll, PrintsNothingWhenAPageFails) {
  struct Case {
    std::string name;
    std::vector<std::string> sandboxArgs;
    std::vector<std::string> filters;
    Outcome expected;
    std::size_t clientRuns;
  };
  const Case cases[] = {
      {"the second page fails",
       {"--fail-every", "2"},
       {"--page-size", "3"},
       {1, "", "pardenvale: API returned HTTP 503 (Service Unavailable); expected HTTP 200\n"},
       2},
      {"the third page fails",
       {"--fail-every", "3", "--fail-status", "429"},
       {"--page-size", "3"},
       {1, "", "pardenvale: API returned HTTP 429 (Too Many Requests); expected HTTP 200\n"},
       3},
      {"the service refuses the page size",
       {},
       {"--page-size", "101"},
       {1, "", "pardenvale: API rejected the request: response code is not OK\n"},
       1},
      {"the client refuses the page size",
       {},
       {"--page-size=0"},
       {2, "",
        "pardenvale: --page-size requires a positive integer\n"
        "Run pardenvale --help for usage.\n"},
       1},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    Sandbox sandbox(row.sandboxArgs);
    RecipeBench bench(sandbox.url());
    EXPECT_EQ(bench.run(script, row.filters), row.expected);
    EXPECT_EQ(bench.clientRuns().size(), row.clientRuns);
  }
}

// Only the filters pass: a page, a key or anything else on the script's command
// line is refused before the client runs.
TEST(ListAll, RefusesWhatIsNotAFilter) {
  Sandbox sandbox;
  const std::vector<std::string> refused[] = {{"--page", "2"}, {"--api-key", "k"}, {"--api-key=k"},
                                              {"--status"},    {"extra"},          {"--json"}};
  for (const std::vector<std::string>& args : refused) {
    SCOPED_TRACE(args.front());
    RecipeBench bench(sandbox.url());
    Outcome outcome = bench.run(script, args);
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_TRUE(outcome.err.starts_with("usage: list-all.sh ")) << outcome.err;
    EXPECT_THAT(bench.clientRuns(), IsEmpty());
  }
}

}  // namespace
}  // namespace pv::recipes
