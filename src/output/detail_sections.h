#pragma once

#include "core/invocation.h"
#include "json/value.h"
#include "output/text_buffer.h"

namespace pv {

// The sections themselves, their order and their names are core's
// (core/invocation.h); what each one holds and how it reads is here.

// The value of `section` cut out of `data`, possibly null. New objects share
// their members with `data`, and a member taken whole is shared, so a change
// made in place through the value shows in `data`; `data` itself gains and
// loses no member.
JsonValue detailSection(JsonObject& data, DetailSection section);

// Appends the section's name as a heading line and then its body, or
// "Unavailable." when the body appends nothing. A value that is not an object
// has no body. What no other value holds (JsonValue::share) may be let go
// while it is written.
void writeSection(TextBuffer& out, DetailSection section, JsonValue value);

}  // namespace pv
