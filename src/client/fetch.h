#pragma once

#include "client/exchange_time_limit.h"
#include "client/http.h"
#include "core/getenv.h"
#include "core/invocation.h"
#include "core/result.h"
#include "json/document.h"

namespace pv {

// Performs the run's one request and returns the response's document with its
// validated `data` object as the root, or an error whose message is fit to show the user. A null
// `transport` selects the default one, which reads its proxy settings through
// `getenv`. `limit`, where given, keeps the time limit at the level of the
// process as well, ending the run with the message that the step under way
// would give.
Result<JsonDocument> fetchRecordings(Transport* transport, const Invocation& invocation,
                                     const Getenv& getenv, ExchangeTimeLimit* limit = nullptr);

}  // namespace pv
