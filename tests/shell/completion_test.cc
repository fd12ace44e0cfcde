// Completion of commands, options and option values, typed into each shell.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "shell_fixture.h"

namespace pv::shell {
namespace {

using ::testing::ElementsAreArray;

using CompletionTest = ShellTest;

// The words of `candidates` that begin with the word being typed at the end of
// `typed`. fish also offers words that merely hold the typed letters in order
// when it finds them, which is its own choice rather than the completion's.
std::vector<std::string> wordsFor(std::string_view typed,
                                  const std::vector<Candidate>& candidates) {
  // For "pardenvale list --pa" the word is "--pa". After a trailing space it is empty, which every
  // candidate begins with, so nothing is filtered out. Without any space, npos + 1 wraps to 0 and
  // the whole text is the word.
  std::string_view word = typed.substr(typed.find_last_of(' ') + 1);
  std::vector<std::string> words;
  for (const Candidate& candidate : candidates) {
    // Keeps the order of `candidates`, which matters because the caller compares against a sorted
    // list.
    if (candidate.word.starts_with(word)) words.push_back(candidate.word);
  }
  return words;
}

// Guards the other tests in this suite: if the shell found another pardenvale first on its PATH,
// they would be judging the wrong program.
TEST_P(CompletionTest, FindsTheClientItCompletes) {
  ShellSession shell = start();
  EXPECT_EQ(shell.run("command -v pardenvale"), (clientPrefix(home()) / "bin/pardenvale").string())
      << shell.screen();
}

TEST_P(CompletionTest, OffersWordsThatFitThePlace) {
  struct Case {
    std::string typed;
    std::vector<std::string> words;  // sorted
  };
  const std::vector<std::string> commands = {"detail", "list", "status"};
  // The lists are complete, so an extra word fails a row just as a lacking one does. An empty list
  // means that nothing may be offered, which on fish holds after the filter on the typed word.
  const std::vector<Case> cases = {
      {"pardenvale ", commands},
      {"pardenvale --json ", commands},
      // A value with colons: bash breaks words at ":" unless told otherwise.
      {"pardenvale --base-url http://127.0.0.1:8787 ", commands},
      {"pardenvale --base-url=http://127.0.0.1:8787 ", commands},
      {"pardenvale --api-key x --base-url http://[::1]:8787/pardenvale --json ", commands},
      {"pardenvale --base-url http://127.0.0.1:8787 list --pa", {"--page", "--page-size"}},
      {"pardenvale list --base-url http://127.0.0.1:8787 --so", {"--source-type"}},
      {"pardenvale status rec-7 --", {"--api-key", "--base-url", "--help", "--json"}},
      {"pardenvale list --",
       {"--api-key", "--base-url", "--help", "--json", "--page", "--page-size", "--source-type",
        "--status"}},
      {"pardenvale detail rec-7 --",
       {"--api-key", "--base-url", "--help", "--include-words", "--json", "--section"}},
      {"pardenvale list --status ", {"completed", "failed", "processing", "success"}},
      {"pardenvale --base-url http://127.0.0.1:8787 list --source-type ",
       {"direct", "realtime", "system_sample", "youtube"}},
      {"pardenvale detail rec-7 --section ",
       {"metadata", "outline", "progress", "summary", "todo", "transcript"}},
      // The value of an option is not the command word.
      {"pardenvale --base-url list ", commands},
      {"pardenvale --api-key status ", commands},
      // A base URL is the user's to type.
      {"pardenvale --base-url ", {}},
      {"pardenvale list --base-url f", {}},
      {"pardenvale status --base-url=", {}},
  };
  // One session takes all the rows, so each also checks that the completions before it left the
  // shell able to go on.
  ShellSession shell = start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::vector<Candidate> offered = shell.candidates(c.typed);
    // The comparison minds the order. Only fish goes through wordsFor; for bash and zsh a word
    // that does not begin with the typed letters is a failure.
    EXPECT_THAT(GetParam() == Shell::Fish ? wordsFor(c.typed, offered) : wordsOf(offered),
                ElementsAreArray(c.words))
        << shell.screen();
  }
}

TEST_P(CompletionTest, TabCompletesTheWord) {
  struct Case {
    std::string typed;
    std::string line;
  };
  // The space at the end of `line` is part of the check. A word with a single match is finished
  // with a space, while "--pa" fits both --page and --page-size, so Tab stops at their common
  // start, "--page", and adds none. In the "=" rows only the part after the "=" is completed.
  const std::vector<Case> cases = {
      {"pardenvale --base-url http://127.0.0.1:8787 li",
       "pardenvale --base-url http://127.0.0.1:8787 list "},
      {"pardenvale --base-url http://127.0.0.1:8787 list --pa",
       "pardenvale --base-url http://127.0.0.1:8787 list --page"},
      {"pardenvale list --status comp", "pardenvale list --status completed "},
      {"pardenvale detail rec-7 --section=tr", "pardenvale detail rec-7 --section=transcript "},
      {"pardenvale --base-url=http://127.0.0.1:8787 det",
       "pardenvale --base-url=http://127.0.0.1:8787 detail "},
      {"pardenvale --json=t", "pardenvale --json=true "},
      {"pardenvale detail rec-7 --include-words=f",
       "pardenvale detail rec-7 --include-words=false "},
  };
  ShellSession shell = start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(shell.lineAfterTab(c.typed), c.line) << shell.screen();
  }
}

TEST_P(CompletionTest, OffersValuesWithoutTheDescriptionOfTheirOption) {
  struct Case {
    std::string typed;
    std::vector<std::string> values;  // sorted
  };
  // The same value lists as in OffersWordsThatFitThePlace, where only the words are compared; a
  // change to the client's values has to be made in both.
  const std::vector<Case> cases = {
      {"pardenvale list --status ", {"completed", "failed", "processing", "success"}},
      {"pardenvale list --source-type ", {"direct", "realtime", "system_sample", "youtube"}},
      {"pardenvale detail rec-7 --section ",
       {"metadata", "outline", "progress", "summary", "todo", "transcript"}},
  };
  ShellSession shell = start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::vector<Candidate> expected;
    expected.reserve(c.values.size());
    // The empty second field is the point of this test: candidates compare by word and description
    // together, so a value shown with its option's description does not match. Fish needs no
    // filter here, as the word being typed is empty.
    for (const std::string& value : c.values) expected.push_back({value, ""});
    EXPECT_THAT(shell.candidates(c.typed), ElementsAreArray(expected)) << shell.screen();
  }
}

// Tests written with TEST_P run only through an instantiation such as this one. Each runs once per
// shell, with that shell as GetParam(), and shellName makes the suffix of its name.
INSTANTIATE_TEST_SUITE_P(Shells, CompletionTest,
                         ::testing::Values(Shell::Bash, Shell::Zsh, Shell::Fish), shellName);

}  // namespace
}  // namespace pv::shell
