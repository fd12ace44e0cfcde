#pragma once

#include <array>
#include <string_view>

#include "json/value.h"
#include "memory/text_buffer.h"
#include "output/text_fields.h"

namespace pv {

// The text views of the list and status commands.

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

// Appends the progress fields of `object`: the status view and the body of
// the progress section.
void writeProgress(TextBuffer& out, JsonObject object);

// Appends the text view of a list document: one headline and its fields per
// recording (or "No recordings found."), then the paging fields.
void writeList(TextBuffer& out, JsonObject data);

}  // namespace pv
