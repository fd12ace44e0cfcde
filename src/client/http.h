#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/io.h"
#include "core/result.h"
#include "url/url.h"

namespace pv {

using Clock = std::chrono::steady_clock;
// The moment by which a whole exchange, body included, must be over.
using Deadline = Clock::time_point;

struct HttpHeader {
  std::string name;
  std::string value;
};

// Headers in the order they were set; names compare without regard to ASCII case.
class HttpHeaders {
 public:
  // The first value under `name`, or empty text.
  std::string get(std::string_view name) const;
  bool has(std::string_view name) const;
  // Replaces every value under `name` with `value`.
  void set(std::string name, std::string value);
  void add(std::string name, std::string value);
  const std::vector<HttpHeader>& all() const { return headers_; }

 private:
  std::vector<HttpHeader> headers_;
};

struct HttpRequest {
  std::string method = "GET";
  Url url;
  HttpHeaders headers;
};

struct HttpResponse {
  int status = 0;
  HttpHeaders headers;
  // The decoded body, read as it arrives; reads fail once the deadline passes.
  std::unique_ptr<ByteSource> body;
};

// One HTTP exchange: a request out, one response (never a redirect followed) in.
class Transport {
 public:
  virtual ~Transport() = default;
  // Sends `request` and returns the response once its headers have arrived.
  // Fails with errTimeout when `deadline` passes first.
  virtual Result<HttpResponse> roundTrip(const HttpRequest& request, Deadline deadline) = 0;
};

// The expiry of an exchange's time limit, or a connection attempt that ran out
// of time; found with Error::is through any wrapping.
inline const Error errTimeout{"time limit exceeded"};

}  // namespace pv
