#include "output/sections.h"

#include <algorithm>
#include <array>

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

JsonObject metadataSection(const JsonObject& data) {
  JsonObject section;
  section.reserve(data.size());
  // Members arrive in key order, so each set() appends at the end.
  for (const JsonObject::Member& member : data) {
    if (isMetadataKey(member.key.view())) section.set(member.key, member.value);
  }
  return section;
}

JsonValue resultSection(const JsonObject& data, KeyList keys) {
  const JsonObject* result = data.get("result").ifObject();
  if (result == nullptr) return JsonValue();
  return JsonValue::object(selectFields(*result, keys));
}

}  // namespace

JsonObject selectFields(const JsonObject& source, KeyList keys) {
  JsonObject selected;
  selected.reserve(keys.size());
  for (std::string_view key : keys) {
    if (const JsonValue* value = source.find(key)) selected.set(key, *value);
  }
  return selected;
}

JsonValue detailSection(const JsonObject& data, std::string_view name) {
  if (name == "todo") return JsonValue::object(selectFields(data, todoKeys));
  if (name == "summary") return resultSection(data, summaryKeys);
  if (name == "outline") return resultSection(data, outlineKeys);
  if (name == "metadata") return JsonValue::object(metadataSection(data));
  return data.get(name);
}

}  // namespace pv
