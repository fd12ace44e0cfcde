#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "body.h"

namespace pv::sandbox {

// How the body of an answer goes out.
enum class Delivery {
  Whole,      // all of it
  Truncated,  // the first half, then the connection closes
  Stalled,    // the first half, then nothing until `stall` has passed, then a close
};

// One answer of the service, with how and when the server is to send it.
struct Answer {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::shared_ptr<const Body> body;
  std::string contentType = "application/json; charset=utf-8";
  std::chrono::milliseconds hold{0};  // before the status line goes out
  Delivery delivery = Delivery::Whole;
  std::chrono::milliseconds stall{0};  // for Delivery::Stalled
};

}  // namespace pv::sandbox
