/*
 * Scans a deque by key under one mutex, which stays held while make runs, so make must not call
 * get on the same cache.
 */
#include "body_cache.h"

#include <algorithm>

namespace pv::sandbox {

std::shared_ptr<const Body> BodyCache::get(const std::string& key,
                                           const std::function<std::string()>& make) {
  std::lock_guard lock(mutex_);
  auto found = std::find_if(entries_.begin(), entries_.end(),
                            [&](const auto& entry) { return entry.first == key; });
  if (found != entries_.end()) return found->second;
  // Made before the eviction, so a make that throws leaves the entries untouched.
  auto body = std::make_shared<const Body>(make());
  if (entries_.size() == capacity_) entries_.pop_front();
  entries_.emplace_back(key, body);
  return body;
}

}  // namespace pv::sandbox
