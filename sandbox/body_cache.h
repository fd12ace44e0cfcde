#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "body.h"

namespace pv::sandbox {

// Bodies that are costly to make, kept under a key so that repeated requests
// reuse them, gzip form included. When full, the oldest entry makes room.
class BodyCache {
 public:
  explicit BodyCache(std::size_t capacity) : capacity_(capacity) {}

  // The body under `key`; made with `make` and kept when it is not there yet.
  // Bodies are made one at a time, so two requests never make the same one.
  std::shared_ptr<const Body> get(const std::string& key, const std::function<std::string()>& make);

 private:
  std::mutex mutex_;
  std::size_t capacity_;
  std::deque<std::pair<std::string, std::shared_ptr<const Body>>> entries_;  // oldest first
};

}  // namespace pv::sandbox
