#pragma once

#include <array>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "json/value.h"
#include "output/text_buffer.h"

namespace pv {

// The metadata fields, in output order.
inline constexpr std::array<std::string_view, 9> metadataFields = {
    "recordingId", "title",     "status",     "sourceType",        "originalFilename",
    "createdAt",   "updatedAt", "durationMs", "transcriptLanguage"};

// Objects of a list, in order; they point into the document they came from.
using ObjectItems = std::vector<const JsonObject*>;

// Assignee names by the text form of their id; views into the document.
using AssigneeNames = std::unordered_map<std::string_view, std::string_view>;

// The elements of `value` that are objects, in order; empty unless `value` is
// an array.
ObjectItems objectItems(const JsonValue& value);

// Maps each assignee's id text to its name text; a later duplicate id wins,
// and an assignee without a usable id goes under the empty key.
AssigneeNames assigneeNames(std::span<const JsonObject* const> assignees);

// Appends one line: "[TIME ms] " and "LABEL: " when non-empty, then the text.
void writeTimedItem(TextBuffer& out, const JsonObject& item, std::string_view timeKey,
                    std::string_view labelKey, std::string_view textKey);

// writeTimedItem for each of `items`, in order.
void writeTimedItems(TextBuffer& out, std::span<const JsonObject* const> items,
                     std::string_view timeKey, std::string_view labelKey, std::string_view textKey);

// Appends each to-do item as "[x] TITLE (NAME)" (mark "x" only for done
// true), followed by its indented description when it has one.
void writeTodo(TextBuffer& out, std::span<const JsonObject* const> items,
               const AssigneeNames& names);

// Appends the heading `name` and the section's body, or "Unavailable." when
// the body appends nothing. A value that is not an object has no body.
void writeSection(TextBuffer& out, std::string_view name, const JsonValue& value);

}  // namespace pv
