#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "testing/child_process.h"
#include "testing/temp_directory.h"

namespace pv::recipes {

using testing::Outcome;

// Where the scripts of examples/ run: with a scratch directory, and with a
// pardenvale first on PATH that notes each argument list it is given and then
// runs this build's client. Every run gets the test key and the base URL
// through the environment and nothing else of the machine's.
class RecipeBench {
 public:
  explicit RecipeBench(std::string baseUrl);

  // Runs examples/`script` with `args`, as a user would (the file itself, by
  // its #! line). Fails the test when the key shows in any output or on any
  // command line the client was given.
  Outcome run(std::string_view script, const std::vector<std::string>& args);
  // The argument lists the client has been run with so far, in order.
  std::vector<std::vector<std::string>> clientRuns() const;
  // A directory for the test's own files.
  const std::filesystem::path& scratch() const { return scratch_.path(); }

 private:
  std::string baseUrl_;
  pv::testing::TempDirectory tools_{"pardenvale-recipe-tools"};
  pv::testing::TempDirectory scratch_{"pardenvale-recipe"};
};

// The path of `program` on the PATH of the tests, or empty when none is there.
std::filesystem::path findProgram(const std::string& program);

// What `jq -c FILTER` prints for `json`: documents to compare whatever their layout.
std::string jqCompact(const std::string& filter, const std::string& json);

// The whole content of the file at `path`; empty when it cannot be read.
std::string contentOf(const std::filesystem::path& path);

// The arguments of `first` followed by those of `rest`.
std::vector<std::string> joined(std::vector<std::string> first,
                                const std::vector<std::string>& rest);

// The lines of `text`, without their line feeds.
std::vector<std::string> linesOf(const std::string& text);

}  // namespace pv::recipes
