#pragma once

#include <string_view>

#include "json/value.h"
#include "output/text_views.h"

namespace pv {

// A new object holding the members of `source` under `keys`, in the order of
// `keys`; a missing key is skipped, a null member kept. Values are shared with
// `source` (JsonValue::share), not copied.
JsonObject selectFields(JsonObject& source, KeyList keys);

// The value of the detail section `name` cut out of `data`, possibly null.
// New objects share their members with `data`, and a member taken whole is
// shared, so a change made in place through the section shows in `data`;
// `data` itself gains and loses no member.
JsonValue detailSection(JsonObject& data, std::string_view name);

}  // namespace pv
