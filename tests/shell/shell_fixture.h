#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "shell_session.h"
#include "testing/temp_directory.h"

namespace pv::shell {

// Tests that run once in each shell, each test in a home directory of its own.
// A shell that is not installed skips its tests, or fails them when
// PV_REQUIRE_SHELLS is set (as CI does, having installed all three shells and
// all three awks).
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

// A shell, and the awk that its completions find first on PATH.
struct ShellWithAwk {
  Shell shell;
  Awk awk;
};

// Shows a shell and awk in test names and failure messages.
void PrintTo(const ShellWithAwk& setup, std::ostream* os);

// Tests of what the completions read with awk: once in each shell under each
// awk, each test in a home directory of its own. A shell or awk that is not
// installed skips its tests, or fails them when PV_REQUIRE_SHELLS is set.
class ShellAwkTest : public ::testing::TestWithParam<ShellWithAwk> {
 protected:
  void SetUp() override;

  // A new shell session in the test's home, with `extra` in its environment.
  ShellSession start(const std::vector<std::string>& extra = {}) {
    return ShellSession(GetParam().shell, home_.path(), extra, GetParam().awk);
  }
  const std::filesystem::path& home() const { return home_.path(); }

 private:
  pv::testing::TempDirectory home_{"pardenvale-shell"};
};

// Every shell with every awk.
std::vector<ShellWithAwk> everyShellWithEveryAwk();

// The words of `candidates`, in their order.
std::vector<std::string> wordsOf(const std::vector<Candidate>& candidates);

// Names the instances of a ShellTest suite after their shells.
std::string shellName(const ::testing::TestParamInfo<Shell>& info);

// Names the instances of a ShellAwkTest suite after their shells and awks.
std::string shellAndAwkName(const ::testing::TestParamInfo<ShellWithAwk>& info);

}  // namespace pv::shell
