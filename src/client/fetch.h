#pragma once

#include "client/http.h"
#include "core/getenv.h"
#include "core/invocation.h"
#include "core/result.h"
#include "json/value.h"

namespace pv {

// Performs the run's one request and returns the validated `data` object of
// the response, or an error whose message is fit to show the user. A null
// `transport` selects the default one, which reads its proxy settings through
// `getenv`.
Result<JsonObject> fetchRecordings(Transport* transport, const Invocation& invocation,
                                   const Getenv& getenv);

}  // namespace pv
