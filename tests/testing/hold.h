#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace pv::testing {

// Keeps server handlers waiting until the test ends. Declared after the
// servers, it goes before them and so lets their handlers finish first.
class Hold {
 public:
  Hold() = default;
  ~Hold() {
    std::lock_guard lock(state_->mutex);
    state_->released = true;
    state_->releasedChanged.notify_all();
  }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

  // A call that blocks its handler until the Hold is gone; it may outlive it.
  std::function<void()> waiter() const {
    return [state = state_] {
      std::unique_lock lock(state->mutex);
      state->releasedChanged.wait(lock, [&] { return state->released; });
    };
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable releasedChanged;
    bool released = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace pv::testing
