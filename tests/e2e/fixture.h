#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "testing/child_process.h"
#include "testing/suite_start.h"

namespace pv::e2e {

// A run of the binary is a run of any program.
using testing::Outcome;

// The API key that the sandbox of these tests accepts. Its space, slash and
// plus sign make its escaped forms differ from it.
inline constexpr std::string_view testKey = "e2e-secret 7f3a/+";
// The key as is, form-escaped and path-segment-escaped: no output may show any.
inline constexpr std::array<std::string_view, 3> testKeyForms = {testKey, "e2e-secret+7f3a%2F%2B",
                                                                 "e2e-secret%207f3a%2F+"};

// pardenvale-sandbox on a free loopback port, stopped when the object goes.
class Sandbox {
 public:
  // Starts it with "--port 0" and then `args`, accepting `key`.
  explicit Sandbox(const std::vector<std::string>& args = {}, std::string_view key = testKey);

  // The base URL it announced, base path included.
  const std::string& url() const { return url_; }
  // Its request log once a whole line of it begins with `linePrefix`, or
  // after ten seconds without one. The sandbox logs a request after its
  // answer has gone out, so a client can have ended before the line is there.
  std::string logOnceItHolds(std::string_view linePrefix) const;

 private:
  testing::BackgroundProgram program_;
  std::string url_;
};

// The environment of one run of pardenvale: the key and the base URL and
// nothing else, so no proxy or certificate setting of the machine leaks in.
std::vector<std::string> clientEnvironment(const std::string& baseUrl,
                                           std::string_view key = testKey);

// Runs the pardenvale binary with `args` and exactly `environment`.
Outcome runPardenvale(const std::vector<std::string>& args,
                      const std::vector<std::string>& environment);

// Starts the pardenvale binary itself, never under PV_E2E_WRAPPER, with `args`,
// exactly `environment` and the given descriptors as its standard output and
// error, its address space capped at `addressSpaceLimit` bytes unless 0, and
// the signals of `inherited` left to it blocked or ignored.
testing::Child startPardenvale(const std::vector<std::string>& args,
                               const std::vector<std::string>& environment, int stdoutFd,
                               int stderrFd, std::size_t addressSpaceLimit = 0,
                               const testing::InheritedSignals& inherited = {});

// Whether `text` shows the test key in any of its forms.
bool showsTestKey(std::string_view text);

// Tests that share one sandbox with the built-in data set.
class SandboxTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    start_.run([] { sandbox_ = std::make_unique<Sandbox>(); });
  }
  static void TearDownTestSuite() { sandbox_.reset(); }
  void SetUp() override { start_.check(); }

  // Runs pardenvale against the shared sandbox with the test key, and fails
  // the test when the key shows in any output.
  static Outcome pardenvale(const std::vector<std::string>& args);

  static std::unique_ptr<Sandbox> sandbox_;
  static inline testing::SuiteStart start_;
};

}  // namespace pv::e2e
