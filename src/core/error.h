#pragma once

#include <memory>
#include <string>
#include <utility>

namespace pv {

// A failure: one line of message text, optionally wrapping the failure that
// caused it. Copies share identity, so a distinguished error defined once as a
// constant is recognised with `is` however often it is copied or wrapped.
class Error {
 public:
  explicit Error(std::string message)
      : node_(std::make_shared<const Node>(Node{std::move(message), nullptr})) {}

  // The message of this error itself (not of the errors it wraps).
  const std::string& message() const { return node_->message; }

  // A new error with `message` that keeps this one as its cause.
  Error wrap(std::string message) const {
    return Error(std::make_shared<const Node>(Node{std::move(message), node_}));
  }

  // True when this error, or any error it wraps, is `target` itself.
  bool is(const Error& target) const {
    for (const Node* node = node_.get(); node != nullptr; node = node->cause.get()) {
      if (node == target.node_.get()) return true;
    }
    return false;
  }

 private:
  struct Node {
    std::string message;
    std::shared_ptr<const Node> cause;
  };
  explicit Error(std::shared_ptr<const Node> node) : node_(std::move(node)) {}

  std::shared_ptr<const Node> node_;
};

}  // namespace pv
