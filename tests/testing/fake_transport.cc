/*
 * Plays back scripted answers first in, first out, one per exchange, and records the request even
 * when the script has run out.
 */
#include "testing/fake_transport.h"

#include <memory>

namespace pv::testing {

void FakeTransport::respond(int status, std::string body, std::vector<HttpHeader> headers) {
  answers_.push_back(Answer{status, std::move(body), std::move(headers), std::nullopt});
}

void FakeTransport::fail(Error error) {
  answers_.push_back(Answer{0, {}, {}, std::move(error)});
}

Result<HttpResponse> FakeTransport::roundTrip(const HttpRequest& request, TimeLimitEnd) {
  requests_.push_back(request);
  if (answers_.empty()) return Error("fake transport: no answer queued");
  Answer answer = std::move(answers_.front());
  answers_.pop_front();
  // Checked before a response is built, so the status 0 that fail() queues never reaches a caller.
  if (answer.error) return *answer.error;
  HttpResponse response;
  response.status = answer.status;
  for (HttpHeader& header : answer.headers) {
    response.headers.add(std::move(header.name), std::move(header.value));
  }
  // Small pieces make the reader cross chunk boundaries.
  response.body = std::make_unique<StringSource>(std::move(answer.body), 7);
  return response;
}

}  // namespace pv::testing
