#pragma once

#include <string_view>
#include <utility>

#include "core/error.h"
#include "core/io.h"

namespace pv::testing {

// Fails every write with `error`, without accepting a byte, and counts the
// writes tried.
class FailingWriter final : public Writer {
 public:
  explicit FailingWriter(Error error = Error("write failed")) : error_(std::move(error)) {}
  Status write(std::string_view /*bytes*/) override {
    ++writes_;
    return error_;
  }
  int writes() const { return writes_; }

 private:
  Error error_;
  int writes_ = 0;
};

}  // namespace pv::testing
