#pragma once

#include "core/invocation.h"
#include "core/io.h"
#include "core/result.h"
#include "json/value.h"

namespace pv {

// Renders `data` as text views or as one JSON document, with every form of the
// API key replaced by "[REDACTED]", and writes it to `out` in one write. When
// `out` is a terminal, the characters that a terminal acts on are escaped
// after redaction. Consumes `data`: JSON output redacts it in place.
Status writeOutput(Writer& out, JsonObject&& data, const Invocation& invocation);

}  // namespace pv
