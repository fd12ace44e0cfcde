#pragma once

#include <chrono>
#include <string_view>

#include "client/exchange_limit.h"
#include "client/http.h"
#include "core/getenv.h"
#include "core/invocation.h"
#include "core/result.h"
#include "json/value.h"

namespace pv {

// How long the exchange may take, from its start until the body has been read.
inline constexpr std::chrono::seconds kExchangeTimeLimit{30};
// The message of an exchange that ran out of time.
inline constexpr std::string_view kTimedOutMessage = "API request timed out";

// Performs the run's one request and returns the validated `data` object of
// the response, or an error whose message is fit to show the user. A null
// `transport` selects the default one, which reads its proxy settings through
// `getenv`. `limit`, where given, keeps the time limit at the level of the
// process as well, ending the run with the message that the step under way
// would give.
Result<JsonObject> fetchRecordings(Transport* transport, const Invocation& invocation,
                                   const Getenv& getenv, ExchangeLimit* limit = nullptr);

}  // namespace pv
