#pragma once

#include "json/document.h"
#include "output/text_fields.h"

namespace pv {

// A new object of `document` holding the members of `source` under `keys`; a
// missing key is skipped, a null member kept. The values are `source`'s own,
// not copies.
JsonValue selectFields(JsonDocument& document, JsonObject source, FieldList keys);

// The detail sections, each cut out of a detail record: `data` is the
// record's document, its root the data object. A section made of some
// members is a new object of the document whose values are the record's own;
// the record itself stays as it is.

// A new object of every member except the keys the other five sections take.
JsonValue metadataSection(JsonDocument& data);
// The `progress` member; null when there is none.
JsonValue progressSection(JsonDocument& data);
// A new object of `summary` and `translatedSummary` of the `result` object;
// null when `result` is missing or not an object.
JsonValue summarySection(JsonDocument& data);
// A new object of `todo`, `todoAssignees`, `todoRevision` and `translatedTodo`.
JsonValue todoSection(JsonDocument& data);
// A new object of `outline` and `translatedOutline` of the `result` object;
// null when `result` is missing or not an object.
JsonValue outlineSection(JsonDocument& data);
// The `transcript` member, of whatever kind; null when there is none.
JsonValue transcriptSection(JsonDocument& data);

}  // namespace pv
