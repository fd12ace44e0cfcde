#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/io.h"

namespace pv::testing {

// Lends a text as views that end at each of `cuts` (ascending offsets) and at
// its end; reads copy from the same pieces. Each view lies in memory of its
// own that is scribbled over and freed at the next call, so that a caller that
// uses a view for longer reads garbage, or fails under AddressSanitizer.
class LendingSource final : public ByteSource {
 public:
  LendingSource(std::string text, std::vector<std::size_t> cuts)
      : text_(std::move(text)), cuts_(std::move(cuts)) {}

  Result<std::size_t> readSome(char* buffer, std::size_t capacity) override {
    std::string_view piece = nextPiece(capacity);
    std::memcpy(buffer, piece.data(), piece.size());
    return piece.size();
  }

  Result<std::string_view> readViewSome(char*, std::size_t) override {
    std::string_view piece = nextPiece(text_.size());
    lent_ = std::make_unique<char[]>(piece.size() + 1);
    lentSize_ = piece.size();
    std::memcpy(lent_.get(), piece.data(), piece.size());
    return std::string_view(lent_.get(), piece.size());
  }

 private:
  // Ends the last loan and takes up to `most` bytes, as far as the next cut.
  std::string_view nextPiece(std::size_t most) {
    if (lent_) std::memset(lent_.get(), '#', lentSize_);
    lent_.reset();
    auto cut = std::upper_bound(cuts_.begin(), cuts_.end(), offset_);
    std::size_t end = cut == cuts_.end() ? text_.size() : std::min(*cut, text_.size());
    std::string_view piece = std::string_view(text_).substr(offset_, std::min(most, end - offset_));
    offset_ += piece.size();
    return piece;
  }

  std::string text_;
  std::vector<std::size_t> cuts_;
  std::size_t offset_ = 0;
  std::unique_ptr<char[]> lent_;
  std::size_t lentSize_ = 0;
};

}  // namespace pv::testing
