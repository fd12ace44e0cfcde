#include "output/sections.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace pv {

namespace {

constexpr std::array<std::string_view, 4> todoKeys = {"todo", "todoAssignees", "todoRevision",
                                                      "translatedTodo"};
constexpr std::array<std::string_view, 2> summaryKeys = {"summary", "translatedSummary"};
constexpr std::array<std::string_view, 2> outlineKeys = {"outline", "translatedOutline"};

// The members that the other five sections are made of; metadata is the rest.
constexpr std::array<std::string_view, 7> nonMetadataKeys = {
    "todo", "todoAssignees", "todoRevision", "translatedTodo", "result", "progress", "transcript"};

bool isMetadataKey(std::string_view key) {
  return std::find(nonMetadataKeys.begin(), nonMetadataKeys.end(), key) == nonMetadataKeys.end();
}

JsonValue resultSection(JsonObject& data, KeyList keys) {
  JsonValue* result = data.find("result");
  if (result == nullptr || !result->isObject()) return JsonValue();
  return JsonValue::object(selectFields(result->asObject(), keys));
}

// The member `name` of `data` itself, shared; null when there is none.
JsonValue sharedMember(JsonObject& data, std::string_view name) {
  JsonValue* member = data.find(name);
  return member != nullptr ? member->share() : JsonValue();
}

}  // namespace

JsonObject selectFields(JsonObject& source, KeyList keys) {
  JsonObject::Members selected;
  selected.reserve(keys.size());
  for (std::string_view key : keys) {
    if (JsonValue* value = source.find(key)) selected.push_back({std::string(key), value->share()});
  }
  return JsonObject::fromMembers(std::move(selected));
}

JsonValue metadataSection(JsonObject& data) {
  JsonObject::Members section;
  section.reserve(data.size());
  for (JsonObject::Entry<JsonValue> member : data) {
    if (isMetadataKey(member.key))
      section.push_back({std::string(member.key), member.value.share()});
  }
  return JsonValue::object(JsonObject::fromMembers(std::move(section)));
}

JsonValue progressSection(JsonObject& data) {
  return sharedMember(data, "progress");
}

JsonValue summarySection(JsonObject& data) {
  return resultSection(data, summaryKeys);
}

JsonValue todoSection(JsonObject& data) {
  return JsonValue::object(selectFields(data, todoKeys));
}

JsonValue outlineSection(JsonObject& data) {
  return resultSection(data, outlineKeys);
}

JsonValue transcriptSection(JsonObject& data) {
  return sharedMember(data, "transcript");
}

}  // namespace pv
