/*
 * Starts the sandbox server and the pardenvale program for the end-to-end tests. A Sandbox learns
 * its URL from the server's first output line; clientEnvironment() turns that URL and a key into
 * environment entries, and runPardenvale() runs the client with them and returns its Outcome.
 * SandboxTest::pardenvale() chains these steps and checks the output for the test key.
 */
#include "fixture.h"

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace pv::e2e {

namespace {

constexpr std::string_view announcement = "listening on ";

// The words of PV_E2E_WRAPPER, a command (its first word a path) that each
// pardenvale run is started under, such as a memory checker; none when unset.
std::vector<std::string> wrapperWords() {
  std::vector<std::string> words;
  const char* wrapper = std::getenv("PV_E2E_WRAPPER");
  // A null pointer must not reach the stream's string. Words split at whitespace alone, so quotes
  // do not group them.
  std::istringstream in(wrapper != nullptr ? wrapper : "");
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

}  // namespace

std::unique_ptr<Sandbox> SandboxTest::sandbox_;

Sandbox::Sandbox(const std::vector<std::string>& args, std::string_view key)
    : program_(
          [&] {
            // Port 0 lets the system pick a free port, which is why the URL has to be read back
            // from the output.
            std::vector<std::string> argv = {PV_SANDBOX_BINARY, "--port", "0"};
            argv.insert(argv.end(), args.begin(), args.end());
            return argv;
          }(),
          {"PARDENVALE_SANDBOX_KEY=" + std::string(key)}) {
  std::string line = program_.readLine();
  if (!line.starts_with(announcement)) throw std::runtime_error("unexpected first line: " + line);
  url_ = line.substr(announcement.size());
}

std::string Sandbox::logOnceItHolds(std::string_view linePrefix) const {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    std::string log = program_.errorOutput();
    for (std::size_t at = 0; (at = log.find(linePrefix, at)) != std::string::npos; ++at) {
      // Accepts a match only at the start of a line that already has its newline, so a
      // half-written entry is not returned.
      if ((at == 0 || log[at - 1] == '\n') && log.find('\n', at) != std::string::npos) return log;
    }
    // After ten seconds the log is returned without the line, so callers must check for it
    // themselves.
    if (std::chrono::steady_clock::now() >= giveUp) return log;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::vector<std::string> clientEnvironment(const std::string& baseUrl, std::string_view key) {
  return {"PARDENVALE_API_KEY=" + std::string(key), "PARDENVALE_BASE_URL=" + baseUrl};
}

Outcome runPardenvale(const std::vector<std::string>& args,
                      const std::vector<std::string>& environment) {
  // The wrapper has to come first, then the binary it starts, then the arguments.
  std::vector<std::string> argv = wrapperWords();
  argv.emplace_back(PV_PARDENVALE_BINARY);
  argv.insert(argv.end(), args.begin(), args.end());
  return testing::runProgram(argv, environment);
}

testing::Child startPardenvale(const std::vector<std::string>& args,
                               const std::vector<std::string>& environment, int stdoutFd,
                               int stderrFd, std::size_t addressSpaceLimit,
                               const testing::InheritedSignals& inherited) {
  // Unlike runPardenvale(), this does not apply PV_E2E_WRAPPER.
  std::vector<std::string> argv = {PV_PARDENVALE_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return testing::Child(
      testing::Launch{argv, environment, stdoutFd, stderrFd, addressSpaceLimit, inherited});
}

bool showsTestKey(std::string_view text) {
  for (std::string_view form : testKeyForms) {
    if (text.find(form) != std::string_view::npos) return true;
  }
  return false;
}

Outcome SandboxTest::pardenvale(const std::vector<std::string>& args) {
  Outcome outcome = runPardenvale(args, clientEnvironment(sandbox_->url()));
  // EXPECT lets the caller still receive the outcome after a failed check.
  EXPECT_FALSE(showsTestKey(outcome.out)) << outcome.out;
  EXPECT_FALSE(showsTestKey(outcome.err)) << outcome.err;
  return outcome;
}

}  // namespace pv::e2e
