/*
 * Stops a test before its body when its shell is missing, and turns candidates and shells into
 * strings.
 */
#include "shell_fixture.h"

#include <cstdlib>

namespace pv::shell {

void ShellTest::SetUp() {
  std::optional<std::string> why = missing(GetParam());
  if (!why) return;
  // Even an empty value counts as set; FAIL returns, so the skip is not reached.
  if (std::getenv("PV_REQUIRE_SHELLS") != nullptr) FAIL() << *why;
  GTEST_SKIP() << *why;
}

std::vector<std::string> wordsOf(const std::vector<Candidate>& candidates) {
  std::vector<std::string> words;
  words.reserve(candidates.size());
  for (const Candidate& candidate : candidates) words.push_back(candidate.word);
  return words;
}

std::string shellName(const ::testing::TestParamInfo<Shell>& info) {
  // GoogleTest needs unique names without spaces or dashes, such as "bash".
  return std::string(nameOf(info.param));
}

}  // namespace pv::shell
