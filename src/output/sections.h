#pragma once

#include <string_view>

#include "json/value.h"
#include "output/text_views.h"

namespace pv {

// A new object holding the members of `source` under `keys`, in the order of
// `keys`; a missing key is skipped, a null member kept. Values are shared, not
// copied.
JsonObject selectFields(const JsonObject& source, KeyList keys);

// The value of the detail section `name` cut out of `data`, possibly null.
// New objects share their members with `data`; `data` itself is not changed.
JsonValue detailSection(const JsonObject& data, std::string_view name);

}  // namespace pv
