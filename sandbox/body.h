#pragma once

#include <mutex>
#include <string>
#include <utility>

#include "gzip.h"

namespace pv::sandbox {

// A response body and its gzip form, compressed once on first demand and then
// shared by every request that sends the same body.
class Body {
 public:
  explicit Body(std::string text) : text_(std::move(text)) {}
  Body(const Body&) = delete;
  Body& operator=(const Body&) = delete;

  const std::string& text() const { return text_; }
  // Safe to call from several threads at once.
  const std::string& gzipped() const {
    std::call_once(compressed_, [this] { gzipped_ = gzipCompress(text_); });
    return gzipped_;
  }

 private:
  std::string text_;
  mutable std::once_flag compressed_;
  mutable std::string gzipped_;
};

}  // namespace pv::sandbox
