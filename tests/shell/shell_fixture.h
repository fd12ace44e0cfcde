#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shell_session.h"
#include "testing/temp_directory.h"

namespace pv::shell {

// Tests that run once in each shell, each test in a home directory of its own.
// A shell that is not installed skips its tests, or fails them when
// PV_REQUIRE_SHELLS is set (as CI does, having installed all three).
class ShellTest : public ::testing::TestWithParam<Shell> {
 protected:
  void SetUp() override;

  // A new shell session in the test's home, with `extra` in its environment.
  ShellSession start(const std::vector<std::string>& extra = {}) {
    return ShellSession(GetParam(), home_.path(), extra);
  }
  const std::filesystem::path& home() const { return home_.path(); }

 private:
  pv::testing::TempDirectory home_{"pardenvale-shell"};
};

// The words of `candidates`, in their order.
std::vector<std::string> wordsOf(const std::vector<Candidate>& candidates);

// Names the instances of a ShellTest suite after their shells.
std::string shellName(const ::testing::TestParamInfo<Shell>& info);

}  // namespace pv::shell
