// The scripts of examples/ as files: what shellcheck says of them, their usage
// lines, and docs/recipes.md quoting them as they are.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "recipe_bench.h"

namespace pv::recipes {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::StartsWith;

const fs::path examples = PV_EXAMPLES_DIR;

// The names of the scripts, in order.
std::vector<std::string> scripts() {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(examples)) {
    if (entry.path().extension() == ".sh") names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ExampleScripts, AreTheFourRecipes) {
  EXPECT_THAT(scripts(), ElementsAre("export-transcripts.sh", "list-all.sh", "retry-transient.sh",
                                     "wait-for-processing.sh"));
}

TEST(ExampleScripts, PassShellcheck) {
  fs::path shellcheck = findProgram("shellcheck");
  ASSERT_FALSE(shellcheck.empty()) << "shellcheck is missing; scripts/install-deps installs it";
  for (const std::string& script : scripts()) {
    SCOPED_TRACE(script);
    EXPECT_EQ(
        testing::runProgram({shellcheck.string(), "--norc", (examples / script).string()}, {}),
        (Outcome{0, "", ""}));
  }
}

// Each runs as a program of its own and says how to call it, with nothing to
// reach: -h is answered before anything is asked of the service.
TEST(ExampleScripts, PrintTheirUsage) {
  for (const std::string& script : scripts()) {
    SCOPED_TRACE(script);
    Outcome outcome = testing::runProgram({(examples / script).string(), "-h"},
                                          {"PATH=/usr/local/bin:/usr/bin:/bin"});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_THAT(outcome.out, StartsWith("usage: " + script + " "));
    EXPECT_EQ(outcome.err, "");
  }
}

// A bash block of docs/recipes.md and the script it quotes: the one that the
// last link before it names.
struct Quote {
  std::string script;
  std::string text;
};

std::vector<Quote> quotesOf(const std::string& markdown) {
  const std::string link = "](../examples/";
  std::vector<Quote> quotes;
  std::string script;
  std::istringstream lines(markdown);
  for (std::string line; std::getline(lines, line);) {
    if (std::size_t at = line.find(link); at != std::string::npos) {
      at += link.size();
      script = line.substr(at, line.find(')', at) - at);
    }
    if (line != "```bash") continue;
    Quote& quote = quotes.emplace_back(Quote{script, ""});
    while (std::getline(lines, line) && line != "```") quote.text += line + "\n";
  }
  return quotes;
}

TEST(ExampleScripts, AreQuotedFaithfullyInTheRecipes) {
  std::vector<Quote> quotes = quotesOf(contentOf(fs::path(PV_DOCS_DIR) / "recipes.md"));
  std::vector<std::string> quoted;
  for (const Quote& quote : quotes) {
    SCOPED_TRACE(quote.script + ":\n" + quote.text);
    EXPECT_NE(contentOf(examples / quote.script).find(quote.text), std::string::npos)
        << "the recipe differs from its script";
    quoted.push_back(quote.script);
  }
  for (const std::string& script : scripts()) {
    EXPECT_NE(std::find(quoted.begin(), quoted.end(), script), quoted.end())
        << script << " has no recipe";
  }
}

}  // namespace
}  // namespace pv::recipes
