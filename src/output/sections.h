#pragma once

#include "json/value.h"
#include "output/text_views.h"

namespace pv {

// A new object holding the members of `source` under `keys`, in the order of
// `keys`; a missing key is skipped, a null member kept. Values are shared with
// `source` (JsonValue::share), not copied.
JsonObject selectFields(JsonObject& source, KeyList keys);

// The detail sections, each cut out of the data object of a detail record.
// A new object shares its members with `data`, and a member taken whole is
// shared, so a change made in place through a section shows in `data`; `data`
// itself gains and loses no member.

// A new object of every member except the keys the other five sections take.
JsonValue metadataSection(JsonObject& data);
// The `progress` member; null when there is none.
JsonValue progressSection(JsonObject& data);
// A new object of `summary` and `translatedSummary` of the `result` object;
// null when `result` is missing or not an object.
JsonValue summarySection(JsonObject& data);
// A new object of `todo`, `todoAssignees`, `todoRevision` and `translatedTodo`.
JsonValue todoSection(JsonObject& data);
// A new object of `outline` and `translatedOutline` of the `result` object;
// null when `result` is missing or not an object.
JsonValue outlineSection(JsonObject& data);
// The `transcript` member, of whatever kind; null when there is none.
JsonValue transcriptSection(JsonObject& data);

}  // namespace pv
