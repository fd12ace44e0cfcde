#pragma once

#include "core/invocation.h"
#include "json/document.h"
#include "memory/text_buffer.h"

namespace pv {

// The sections themselves, their order and their names are core's
// (core/invocation.h); what each one holds and how it reads is here.

// The value of `section` cut out of the record `data`, whose root is the data
// object; possibly null. A section made of some members is a new object of
// the document whose values are the record's own (output/section_extraction.h).
JsonValue detailSection(JsonDocument& data, DetailSection section);

// Appends the section's name as a heading line and then its body, or
// "Unavailable." when the body appends nothing; `value` is the section cut
// out of `data`. A value that is not an object has no body. The transcript's
// segments are read once: what they held goes back as they are written.
void writeSection(TextBuffer& out, DetailSection section, JsonValue value, JsonDocument& data);

}  // namespace pv
