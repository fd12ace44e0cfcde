#pragma once

#include "core/invocation.h"
#include "core/result.h"
#include "json/document.h"

namespace pv {

// Tests the decoded envelope and the command's document in it, one test after
// another, and hands back the document with the `data` object as its root;
// the first failed test decides the message.
Result<JsonDocument> checkEnvelope(JsonDocument envelope, const Invocation& invocation);

}  // namespace pv
