#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "answer.h"
#include "json_writer.h"
#include "raw_json.h"

namespace pv::sandbox {

// The body of a successful answer: code "OK" and `data`.
std::string okBody(const RawJson& data, Layout layout);

// The body of a successful answer whose data `writeData` writes.
std::string okBody(Layout layout, const std::function<void(JsonWriter&)>& writeData);

// A successful answer carrying `data`.
Answer okAnswer(const RawJson& data, Layout layout);

// An answer with an HTTP `status` and a body naming the service's `code` and a
// `message`, as the service reports what it cannot do.
Answer errorAnswer(int status, std::string_view code, std::string_view message, Layout layout);

// The service reports problems with a request it understood inside a 200
// answer, as a code other than "OK"; HTTP errors are for requests it did not.
Answer rejectedAnswer(std::string_view code, std::string_view message, Layout layout);

// The progress document of a recording whose processing has completed.
RawJson completedProgress(std::string_view recordingId);

// The entry of `record` in the list: its summary members in the record's own
// order, and its todoCount (its own member, or else how many to-do items it has).
RawJson listEntry(const RawJson& record);

// `record` as served without includeWords: the segments lose their words.
RawJson withoutWords(const RawJson& record);

}  // namespace pv::sandbox
