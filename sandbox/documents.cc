/*
 * Renders JSON documents and wraps them into answers. Success and failure bodies both come out of
 * envelope(), so they share one member order, and the answer functions then keep the finished text
 * in a shared, constant Body. The remaining functions build or trim documents and leave the record
 * they are given as it was.
 */
#include "documents.h"

#include <algorithm>
#include <array>

namespace pv::sandbox {

namespace {

constexpr std::array<std::string_view, 8> listFields = {"recordingId", "title",     "status",
                                                        "sourceType",  "createdAt", "updatedAt",
                                                        "durationMs",  "todoCount"};

// An envelope of `code` and `message`, with data when `writeData` is given.
std::string envelope(std::string_view code, std::string_view message, Layout layout,
                     const std::function<void(JsonWriter&)>& writeData) {
  std::string out;
  JsonWriter writer(out, layout);
  writer.beginObject();
  writer.key("code");
  writer.string(code);
  writer.key("message");
  writer.string(message);
  // An empty function leaves data out altogether, which is what errorAnswer gets by passing
  // nullptr. Otherwise the key is already written when writeData runs, so it has to write exactly
  // one value.
  if (writeData) {
    writer.key("data");
    writeData(writer);
  }
  writer.endObject();
  writer.finish();
  return out;
}

}  // namespace

std::string okBody(Layout layout, const std::function<void(JsonWriter&)>& writeData) {
  return envelope("OK", "success", layout, writeData);
}

std::string okBody(const RawJson& data, Layout layout) {
  return okBody(layout, [&](JsonWriter& writer) { writer.value(data); });
}

Answer okAnswer(const RawJson& data, Layout layout) {
  Answer answer;
  answer.body = std::make_shared<const Body>(okBody(data, layout));
  return answer;
}

Answer errorAnswer(int status, std::string_view code, std::string_view message, Layout layout) {
  Answer answer;
  answer.status = status;
  answer.body = std::make_shared<const Body>(envelope(code, message, layout, nullptr));
  return answer;
}

Answer rejectedAnswer(std::string_view code, std::string_view message, Layout layout) {
  return errorAnswer(200, code, message, layout);
}

RawJson completedProgress(std::string_view recordingId) {
  RawJson out = RawJson::object();
  out.set("recordingId", RawJson::string(recordingId));
  // Only the first pair spells out its type; the list's element type is deduced from it and the
  // bare braces convert to that.
  for (auto [key, value] :
       {std::pair<std::string_view, std::string_view>{"recordingStatus", "success"},
        {"state", "completed"},
        {"status", "success"},
        {"stage", "done"},
        {"stageDisplayName", "Done"}}) {
    out.set(key, RawJson::string(value));
  }
  for (auto [key, value] : {std::pair<std::string_view, long long>{"stageProgress", 100},
                            {"overallProgress", 100},
                            {"estimatedRemainingSeconds", 0},
                            {"automaticAttempt", 1}}) {
    out.set(key, RawJson::number(value));
  }
  out.set("retryable", RawJson::boolean(false));
  return out;
}

RawJson listEntry(const RawJson& record) {
  RawJson entry = RawJson::object();
  for (const RawJson::Member& member : record.members()) {
    RawJson key = RawJson::escapedString(member.key);
    std::string name = key.stringValue().value_or("");
    if (std::find(listFields.begin(), listFields.end(), name) != listFields.end()) {
      entry.members().push_back(member);
    }
  }
  if (entry.find("todoCount") == nullptr) {
    const RawJson* todo = record.find("todo");
    long long count = 0;
    if (todo != nullptr && todo->kind() == RawJson::Kind::Array) {
      count = static_cast<long long>(todo->items().size());
    }
    entry.members().push_back({"todoCount", RawJson::number(count)});
  }
  return entry;
}

RawJson withoutWords(const RawJson& record) {
  RawJson copy = record;
  RawJson* transcript = copy.find("transcript");
  RawJson* segments = transcript != nullptr ? transcript->find("segments") : nullptr;
  // Without a transcript or segments there is nothing to strip, and the copy goes back unchanged.
  if (segments == nullptr) return copy;
  for (RawJson& segment : segments->items()) segment.erase("words");
  return copy;
}

}  // namespace pv::sandbox
