#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <utility>

namespace pv::testing {

// The start of what a suite's tests share, such as a server. GoogleTest skips
// every test of a suite whose SetUpTestSuite fails, and ctest counts a skipped
// test as no failure, so a server that does not start would pass the suite:
// here its failure is kept and each test fails with it instead.
class SuiteStart {
 public:
  // Runs `start`; what it throws is kept for check().
  template <typename Start>
  void run(Start&& start) {
    failure_.clear();
    try {
      std::forward<Start>(start)();
    } catch (const std::exception& error) {
      failure_ = error.what();
      if (failure_.empty()) failure_ = "an exception without a message";
    }
  }

  // Fails the running test when the start failed; meant for SetUp(), where a
  // fatal failure keeps the test's body from running.
  void check() const {
    if (!failure_.empty()) GTEST_FAIL() << "the suite could not start: " << failure_;
  }

 private:
  std::string failure_;
};

}  // namespace pv::testing
