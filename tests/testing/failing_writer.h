#pragma once

#include <span>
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
  Status writePieces(std::span<const std::string_view> /*pieces*/) override {
    ++writes_;
    return error_;
  }
  int writes() const { return writes_; }

 private:
  Error error_;
  int writes_ = 0;
};

}  // namespace pv::testing
