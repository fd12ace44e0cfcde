#pragma once

#include "core/invocation.h"
#include "core/io.h"
#include "core/result.h"
#include "json/document.h"

namespace pv {

// Renders the record `data`, whose root is the data object, as text views or
// as one JSON document, with every form of the API key replaced by
// "[REDACTED]", and writes it to `out` in one write. When `out` is a
// terminal, the characters that a terminal acts on are escaped after
// redaction. Consumes `data`: its memory goes back as the output grows.
Status writeOutput(Writer& out, JsonDocument data, const Invocation& invocation);

}  // namespace pv
