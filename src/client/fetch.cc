#include "client/fetch.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "client/curl_transport.h"
#include "client/http_client.h"
#include "client/read_ahead.h"
#include "client/redirect.h"
#include "client/request_url.h"
#include "client/response_checks.h"
#include "client/status_phrase.h"
#include "json/reader.h"

namespace pv {

namespace {

// How long the exchange may take, from its start until the body has been read.
constexpr std::chrono::seconds kExchangeTimeLimit{30};

// The exchange ran out of time before a response arrived.
const Error timedOut{"API request timed out"};
// The body is not exactly one JSON value, or could not be read to its end.
const Error notOneEnvelope{"invalid API response: expected one JSON envelope object"};
const Error noResponse{"API request failed before receiving a response"};

// A cause of transport failure that the user is shown a message of its own
// for, rather than the general one.
struct DistinctFailure {
  const Error* cause;
  const Error* shown;
};

// The first row whose cause the failure is, or wraps, wins; any other failure
// is `noResponse`.
const DistinctFailure transportFailures[] = {
    {&errRedirectOrigin, &errRedirectOrigin},
    {&errRedirectDowngrade, &errRedirectDowngrade},
    {&errTooManyRedirects, &errTooManyRedirects},
    {&errTimeout, &timedOut},
};

Error transportFailure(const Error& error) {
  for (const DistinctFailure& row : transportFailures) {
    if (error.is(*row.cause)) return *row.shown;
  }
  return noResponse;
}

Error statusFailure(int status) {
  std::string_view phrase = statusPhrase(status);
  std::string code = std::to_string(status);
  if (phrase.empty()) return Error("API returned HTTP " + code + "; expected HTTP 200");
  return Error("API returned HTTP " + code + " (" + std::string(phrase) + "); expected HTTP 200");
}

// The exchange time limit as the process keeps it, stopped when the exchange is over
// on whichever path.
class TimeLimitScope {
 public:
  explicit TimeLimitScope(ExchangeTimeLimit* limit) : limit_(limit) {
    if (limit_ != nullptr) limit_->start(kExchangeTimeLimit, timedOut.message());
  }
  ~TimeLimitScope() {
    if (limit_ != nullptr) limit_->finish();
  }
  TimeLimitScope(const TimeLimitScope&) = delete;
  TimeLimitScope& operator=(const TimeLimitScope&) = delete;

  // A body cut by the limit is not one envelope.
  void readingBody() {
    if (limit_ != nullptr) limit_->restate(notOneEnvelope.message());
  }

 private:
  ExchangeTimeLimit* limit_;
};

// The body must hold exactly one JSON value, followed by white space only.
Result<JsonDocument> decodeEnvelope(ByteSource& body) {
  JsonReader reader(body);
  Result<std::optional<JsonDocument>> envelope = reader.next();
  if (!envelope || !envelope->has_value()) return notOneEnvelope;
  Result<std::optional<JsonDocument>> rest = reader.next();
  if (!rest || rest->has_value()) return notOneEnvelope;
  return std::move(**envelope);
}

}  // namespace

Result<JsonDocument> fetchRecordings(Transport* transport, const Invocation& invocation,
                                     const Getenv& getenv, ExchangeTimeLimit* limit) {
  Result<Url> url = recordingsURL(invocation);
  if (!url) return url.error();
  TimeLimitScope timeLimit(limit);

  // The request is made from the URL's text form, as any HTTP layer would.
  Result<Url> target = parseUrl(url->toString());
  if (!target) return Error("could not construct API request");
  HttpRequest request;
  request.url = std::move(*target);
  request.headers.set("Accept", "application/json");
  request.headers.set("Authorization", "Bearer " + invocation.apiKey);

  std::unique_ptr<Transport> defaultTransport;
  if (transport == nullptr) {
    defaultTransport = makeDefaultTransport(getenv);
    transport = defaultTransport.get();
  }
  HttpClient client(*transport, kExchangeTimeLimit, checkRedirect);
  Result<HttpResponse> response = client.send(request);
  if (!response) return transportFailure(response.error());

  // The body closes when `response` goes out of scope, on every path.
  if (response->status != 200) return statusFailure(response->status);
  timeLimit.readingBody();
  StringSource noBody("");
  // A large body is received and decompressed while the part already in is
  // decoded; this source stops reading before the body closes.
  ReadAheadSource body(response->body ? *response->body : noBody);
  Result<JsonDocument> envelope = decodeEnvelope(body);
  if (!envelope) return envelope.error();
  return checkEnvelope(std::move(*envelope), invocation);
}

}  // namespace pv
