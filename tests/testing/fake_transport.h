#pragma once

#include <deque>
#include <string>
#include <vector>

#include "client/http.h"

namespace pv::testing {

// A substitute transport that answers from a script and keeps every request.
class FakeTransport final : public Transport {
 public:
  // Queues a response with `status`, `body` and optional headers.
  void respond(int status, std::string body, std::vector<HttpHeader> headers = {});
  // Queues a failure of the exchange itself.
  void fail(Error error);

  Result<HttpResponse> roundTrip(const HttpRequest& request, TimeLimitEnd limitEnd) override;

  const std::vector<HttpRequest>& requests() const { return requests_; }

 private:
  struct Answer {
    int status = 0;
    std::string body;
    std::vector<HttpHeader> headers;
    std::optional<Error> error;
  };
  std::deque<Answer> answers_;
  std::vector<HttpRequest> requests_;
};

}  // namespace pv::testing
