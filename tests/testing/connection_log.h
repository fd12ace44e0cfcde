#pragma once

#include <httplib.h>

#include <cstddef>
#include <mutex>
#include <set>

namespace pv::testing {

// The connections an httplib server was reached on, told apart by the client's
// port, which every request on one connection shares. Handlers note each
// request from the server's threads.
class ConnectionLog {
 public:
  void note(const httplib::Request& request) {
    std::lock_guard lock(mutex_);
    ports_.insert(request.remote_port);
    ++requests_;
  }
  std::size_t connections() const {
    std::lock_guard lock(mutex_);
    return ports_.size();
  }
  int requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  mutable std::mutex mutex_;
  std::set<int> ports_;
  int requests_ = 0;
};

}  // namespace pv::testing
