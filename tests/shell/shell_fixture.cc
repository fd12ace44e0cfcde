/*
 * Checks in SetUp that the programs a test needs are installed, and supplies the parameters and
 * names of the suites. A skip or fatal failure there keeps googletest from running the test body.
 */
#include "shell_fixture.h"

#include <cstdlib>

namespace pv::shell {

namespace {

// Skips the test for `why`, or fails it when PV_REQUIRE_SHELLS is set.
void skipOrFail(const std::string& why) {
  // FAIL returns from this function, so the skip below is not reached; the variable counts even
  // when set to nothing.
  if (std::getenv("PV_REQUIRE_SHELLS") != nullptr) FAIL() << why;
  GTEST_SKIP() << why;
}

}  // namespace

void ShellTest::SetUp() {
  if (std::optional<std::string> why = missing(GetParam())) skipOrFail(*why);
}

void ShellAwkTest::SetUp() {
  if (std::optional<std::string> why = missing(GetParam().shell)) {
    // With both missing, only the shell is reported.
    skipOrFail(*why);
  } else if (std::optional<std::string> why = missing(GetParam().awk)) {
    skipOrFail(*why);
  }
}

void PrintTo(const ShellWithAwk& setup, std::ostream* os) {
  *os << nameOf(setup.shell) << " with " << nameOf(setup.awk);
}

std::vector<ShellWithAwk> everyShellWithEveryAwk() {
  std::vector<ShellWithAwk> all;
  for (Shell shell : {Shell::Bash, Shell::Zsh, Shell::Fish}) {
    for (Awk awk : {Awk::Mawk, Awk::Gawk, Awk::Busybox}) all.push_back({shell, awk});
  }
  return all;
}

std::vector<std::string> wordsOf(const std::vector<Candidate>& candidates) {
  std::vector<std::string> words;
  words.reserve(candidates.size());
  for (const Candidate& candidate : candidates) words.push_back(candidate.word);
  return words;
}

std::string shellName(const ::testing::TestParamInfo<Shell>& info) {
  return std::string(nameOf(info.param));
}

std::string shellAndAwkName(const ::testing::TestParamInfo<ShellWithAwk>& info) {
  // Test names may hold only letters, digits and underscores: "zsh_mawk" here, where PrintTo
  // writes "zsh with mawk".
  return std::string(nameOf(info.param.shell)) + "_" + std::string(nameOf(info.param.awk));
}

}  // namespace pv::shell
