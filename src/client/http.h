#pragma once

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ascii.h"
#include "core/io.h"
#include "core/result.h"
#include "url/url.h"

namespace pv {

using Clock = std::chrono::steady_clock;
// The moment by which a whole exchange, body included, must be over.
using TimeLimitEnd = Clock::time_point;

struct HttpHeader {
  std::string name;
  std::string value;
};

// Headers in the order they were set; names compare without regard to ASCII case.
class HttpHeaders {
 public:
  // The first value under `name`, or empty text.
  std::string get(std::string_view name) const {
    for (const HttpHeader& header : headers_) {
      if (sameName(header.name, name)) return header.value;
    }
    return {};
  }
  bool has(std::string_view name) const {
    return std::any_of(headers_.begin(), headers_.end(),
                       [&](const HttpHeader& header) { return sameName(header.name, name); });
  }
  // Replaces every value under `name` with `value`.
  void set(std::string name, std::string value) {
    remove(name);
    add(std::move(name), std::move(value));
  }
  // Drops every value under `name`.
  void remove(std::string_view name) {
    std::erase_if(headers_, [&](const HttpHeader& header) { return sameName(header.name, name); });
  }
  void add(std::string name, std::string value) {
    headers_.push_back(HttpHeader{std::move(name), std::move(value)});
  }
  const std::vector<HttpHeader>& all() const { return headers_; }

 private:
  static bool sameName(std::string_view a, std::string_view b) {
    return ascii::equalsIgnoringCase(a, b);
  }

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
  // The decoded body, read as it arrives; reads fail once the time limit ends.
  std::unique_ptr<ByteSource> body;
  // The protocol as the status line names it ("HTTP/1.1", "HTTP/2"), where
  // the transport knows it.
  std::string protocol;
};

// One HTTP exchange: a request out, one response (never a redirect followed) in.
class Transport {
 public:
  virtual ~Transport() = default;
  // Sends `request` and returns the response once its headers have arrived.
  // Fails with errTimeout when `limitEnd` comes first.
  virtual Result<HttpResponse> roundTrip(const HttpRequest& request, TimeLimitEnd limitEnd) = 0;
};

// The expiry of an exchange's time limit, or a connection attempt that ran out
// of time; found with Error::is through any wrapping.
inline const Error errTimeout{"time limit exceeded"};

}  // namespace pv
