#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "core/io.h"

namespace pv::testing {

// Serves a text in pieces of at most `piece` bytes, then ends, or fails with
// `failure` when one is given: a body as a network would hand it over.
class PieceSource final : public ByteSource {
 public:
  PieceSource(std::string text, std::size_t piece, std::optional<Error> failure = {})
      : text_(std::move(text)), piece_(piece), failure_(std::move(failure)) {}

  Result<std::size_t> readSome(char* buffer, std::size_t capacity) override {
    std::size_t count = std::min({capacity, piece_, text_.size() - offset_});
    if (count == 0 && failure_) return *failure_;
    text_.copy(buffer, count, offset_);
    offset_ += count;
    return count;
  }

 private:
  std::string text_;
  std::size_t piece_;
  std::optional<Error> failure_;
  std::size_t offset_ = 0;
};

}  // namespace pv::testing
