#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "json/document.h"
#include "memory/text_buffer.h"

namespace pv {

// The metadata fields, in output order.
inline constexpr std::array<std::string_view, 9> metadataFields = {
    "recordingId", "title",     "status",     "sourceType",        "originalFilename",
    "createdAt",   "updatedAt", "durationMs", "transcriptLanguage"};

// Objects of a list, in order, as views of the document they came from.
using ObjectItems = std::vector<JsonObject>;

// Assignee names by the text form of their id.
using AssigneeNames = std::unordered_map<std::string, std::string>;

// The elements of `value` that are objects, in order; empty unless `value` is
// an array.
ObjectItems objectItems(JsonValue value);

// Maps each assignee's id text to its name text; a later duplicate id wins,
// and an assignee without a usable id goes under the empty key.
AssigneeNames assigneeNames(std::span<const JsonObject> assignees);

// Appends one line: "[TIME ms] " and "LABEL: " when non-empty, then the text.
void writeTimedItem(TextBuffer& out, JsonObject item, std::string_view timeKey,
                    std::string_view labelKey, std::string_view textKey);

// writeTimedItem for each of `items`, in order.
void writeTimedItems(TextBuffer& out, std::span<const JsonObject> items, std::string_view timeKey,
                     std::string_view labelKey, std::string_view textKey);

// Appends each to-do item as "[x] TITLE (NAME)" (mark "x" only for done
// true), followed by its indented description when it has one.
void writeTodo(TextBuffer& out, std::span<const JsonObject> items, const AssigneeNames& names);

// The bodies of the detail sections' text views, without their heading; each
// appends nothing when the section holds nothing it shows.

// The metadata fields, in their order.
void writeMetadataBody(TextBuffer& out, JsonObject section);
// The progress fields, as in the status view.
void writeProgressBody(TextBuffer& out, JsonObject section);
// The summary on its own line, then "Translation" and the translated summary.
void writeSummaryBody(TextBuffer& out, JsonObject section);
// The revision, the to-do items, then "Translation" and the translated items,
// both with the assignees' names.
void writeTodoBody(TextBuffer& out, JsonObject section);
// The timed outline items, then "Translation" and the translated items.
void writeOutlineBody(TextBuffer& out, JsonObject section);
// Each segment as a timed item, with its translation and its timed words.
// The segments are read once, from `document`, whose memory they give back as
// they are written, so that the text can grow into it.
void writeTranscriptBody(TextBuffer& out, JsonObject section, JsonDocument& document);

}  // namespace pv
