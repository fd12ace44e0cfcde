#pragma once

#include <array>
#include <string_view>

#include "core/invocation.h"
#include "json/value.h"
#include "output/text_buffer.h"

namespace pv {

// The sections of a detail record in their fixed order: the order of the
// whole record's text view.
inline constexpr std::array<DetailSection, 6> detailSections = {
    DetailSection::metadata, DetailSection::progress, DetailSection::summary,
    DetailSection::todo,     DetailSection::outline,  DetailSection::transcript};

// The section's name: its "--section" value and the heading of its text view.
std::string_view sectionName(DetailSection section);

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
