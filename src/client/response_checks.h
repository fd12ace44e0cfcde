#pragma once

#include "core/invocation.h"
#include "core/result.h"
#include "json/value.h"

namespace pv {

// Tests the decoded envelope and the command's document in it, one test after
// another, and hands back the `data` object; the first failed test decides the
// message.
Result<JsonObject> checkEnvelope(JsonValue&& envelope, const Invocation& invocation);

}  // namespace pv
