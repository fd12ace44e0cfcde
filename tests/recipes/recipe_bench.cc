/*
 * Runs the example scripts as child processes and records how they call the client. The
 * constructor puts a small shell script named pardenvale in a directory that run() places first on
 * PATH; that script appends its arguments to a log and then becomes the real client. clientRuns()
 * decodes the log, and run() reads it back to check that the key was on no command line. The log
 * lives as long as the bench and only grows, so a test that counts runs needs a new bench for each
 * case.
 */
#include "recipe_bench.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "fixture.h"

namespace pv::recipes {

namespace {

const std::filesystem::path examples = PV_EXAMPLES_DIR;

void writeFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  // A failed open leaves the stream failed as well, so this one check covers opening, writing and
  // flushing.
  if (!file.flush()) throw std::runtime_error("could not write " + path.string());
}

// A stand-in for pardenvale that appends the number of its arguments and then
// each argument, every one followed by a NUL byte, to `log`, then runs the
// real client in its place.
std::string noterScript(const std::filesystem::path& log) {
  return "#!/bin/sh\nprintf '%s\\0' \"$#\" \"$@\" >>'" + log.string() + "'\nexec '" +
         std::string(PV_PARDENVALE_BINARY) + "' \"$@\"\n";
}

std::filesystem::path clientRunLog(const std::filesystem::path& tools) {
  return tools / "client-runs";
}

}  // namespace

RecipeBench::RecipeBench(std::string baseUrl) : baseUrl_(std::move(baseUrl)) {
  std::filesystem::create_directory(tools_.path() / "bin");
  std::filesystem::path noter = tools_.path() / "bin" / "pardenvale";
  writeFile(noter, noterScript(clientRunLog(tools_.path())));
  std::filesystem::permissions(noter, std::filesystem::perms::owner_all);
  // An empty log decodes to no runs, so clientRuns() can be asked before the client has ever been
  // started.
  writeFile(clientRunLog(tools_.path()), "");
}

Outcome RecipeBench::run(std::string_view script, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {(examples / script).string()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string path = "PATH=" + (tools_.path() / "bin").string() + ":/usr/local/bin:/usr/bin:/bin";
  std::vector<std::string> environment = e2e::clientEnvironment(baseUrl_);
  environment.push_back(path);
  Outcome outcome = testing::runProgram(argv, environment);
  EXPECT_FALSE(e2e::showsTestKey(outcome.out)) << outcome.out;
  EXPECT_FALSE(e2e::showsTestKey(outcome.err)) << outcome.err;
  // The log also holds the runs of earlier calls on this bench, so those are checked again.
  for (const std::vector<std::string>& run : clientRuns()) {
    for (const std::string& arg : run) {
      EXPECT_FALSE(e2e::showsTestKey(arg)) << "the key went on a command line";
      // The prefix matches both --api-key and --api-key=k, whatever the value is.
      EXPECT_FALSE(arg.starts_with("--api-key")) << "the key went on a command line";
    }
  }
  return outcome;
}

std::vector<std::vector<std::string>> RecipeBench::clientRuns() const {
  std::istringstream log(contentOf(clientRunLog(tools_.path())));
  std::vector<std::vector<std::string>> runs;
  // A run of "status rec-7" is logged as 2, status, rec-7, each ended by NUL: the count sizes the
  // vector and the next two reads fill it. Counting keeps runs apart even when an argument is
  // empty or holds a line feed.
  for (std::string count; std::getline(log, count, '\0');) {
    std::vector<std::string>& run = runs.emplace_back(std::stoul(count));
    for (std::string& arg : run) std::getline(log, arg, '\0');
  }
  return runs;
}

std::filesystem::path findProgram(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream directories(path != nullptr ? path : "");
  for (std::string directory; std::getline(directories, directory, ':');) {
    std::filesystem::path candidate = std::filesystem::path(directory) / program;
    if (!directory.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

std::string jqCompact(const std::string& filter, const std::string& json) {
  std::filesystem::path jq = findProgram("jq");
  if (jq.empty()) throw std::runtime_error("jq is missing; scripts/install-deps installs it");
  pv::testing::TempDirectory directory("pardenvale-recipe-json");
  std::filesystem::path document = directory.path() / "document.json";
  writeFile(document, json);
  // jq gets an empty environment, hence its full path. Its output keeps the final line feed, which
  // callers must expect.
  Outcome outcome = testing::runProgram({jq.string(), "-c", filter, document.string()}, {});
  if (outcome.exitCode != 0) throw std::runtime_error("jq failed: " + outcome.err);
  return outcome.out;
}

std::string contentOf(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::vector<std::string> joined(std::vector<std::string> first,
                                const std::vector<std::string>& rest) {
  first.insert(first.end(), rest.begin(), rest.end());
  return first;
}

// "a\nb\n" gives a and b, with no empty line at the end; empty text gives no lines.
std::vector<std::string> linesOf(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace pv::recipes
