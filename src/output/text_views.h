#pragma once

#include <array>
#include <span>
#include <string_view>

#include "json/value.h"
#include "memory/text_buffer.h"

namespace pv {

// An ordered list of keys; its order is the order of the output lines.
using KeyList = std::span<const std::string_view>;

// The progress members, in output order.
inline constexpr std::array<std::string_view, 15> progressFields = {"recordingId",
                                                                    "recordingStatus",
                                                                    "state",
                                                                    "status",
                                                                    "stage",
                                                                    "stageDisplayName",
                                                                    "stageProgress",
                                                                    "overallProgress",
                                                                    "estimatedRemainingSeconds",
                                                                    "automaticAttempt",
                                                                    "errorCode",
                                                                    "errorMessage",
                                                                    "retryable",
                                                                    "retryAvailableUntil",
                                                                    "updatedAt"};

// The fields printed under each recording of a list.
inline constexpr std::array<std::string_view, 6> listItemFields = {
    "status", "sourceType", "createdAt", "updatedAt", "durationMs", "todoCount"};

// The paging fields printed once at the end of a list.
inline constexpr std::array<std::string_view, 3> listPageFields = {"page", "pageSize", "hasMore"};

// The text form of `value`: a string itself, a number its literal text, a
// boolean "true" or "false"; empty for null, objects and arrays. It views
// the value's document, so it lives no longer than that.
JsonText textField(JsonValue value);

// The text form of `object`'s member `key`; empty when `object` lacks the key.
JsonText textField(JsonObject object, std::string_view key);

// The object `value`; one without members when `value` is of another kind.
JsonObject objectOrEmpty(JsonValue value);

// Appends "INDENT KEY: VALUE\n" for each key of `keys`, in order, whose value
// in `object` has a non-empty text form.
void writeFields(TextBuffer& out, std::string_view indent, JsonObject object, KeyList keys);

// Appends the progress fields of `object`: the status view and the body of
// the progress section.
void writeProgress(TextBuffer& out, JsonObject object);

// Appends the text view of a list document: one headline and its fields per
// recording (or "No recordings found."), then the paging fields.
void writeList(TextBuffer& out, JsonObject data);

}  // namespace pv
