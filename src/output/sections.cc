#include "output/sections.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "core/invocation.h"

namespace pv {

namespace {

constexpr std::array<std::string_view, 4> todoKeys = {"todo", "todoAssignees", "todoRevision",
                                                      "translatedTodo"};
constexpr std::array<std::string_view, 2> summaryKeys = {"summary", "translatedSummary"};
constexpr std::array<std::string_view, 2> outlineKeys = {"outline", "translatedOutline"};
constexpr std::array<std::string_view, 1> progressKeys = {"progress"};
constexpr std::array<std::string_view, 1> resultKeys = {"result"};
constexpr std::array<std::string_view, 1> transcriptKeys = {"transcript"};

// The members of the data object that `section` is cut from; none for
// metadata, which is the rest. A switch, so that the compiler reports a new
// section without its members, which metadata would otherwise repeat.
constexpr KeyList membersOf(DetailSection section) {
  switch (section) {
    case DetailSection::metadata:
      return {};
    case DetailSection::progress:
      return progressKeys;
    case DetailSection::summary:
    case DetailSection::outline:
      return resultKeys;
    case DetailSection::todo:
      return todoKeys;
    case DetailSection::transcript:
      return transcriptKeys;
  }
  return {};
}

constexpr std::size_t nonMetadataKeyCount() {
  std::size_t count = 0;
  for (DetailSection section : detailSections) count += membersOf(section).size();
  return count;
}

// The members that the other five sections are made of, gathered from them,
// so that metadata never shows what another section shows.
constexpr std::array<std::string_view, nonMetadataKeyCount()> nonMetadataKeys = [] {
  std::array<std::string_view, nonMetadataKeyCount()> keys{};
  std::size_t next = 0;
  for (DetailSection section : detailSections) {
    for (std::string_view key : membersOf(section)) keys[next++] = key;
  }
  return keys;
}();

bool isMetadataKey(std::string_view key) {
  return std::find(nonMetadataKeys.begin(), nonMetadataKeys.end(), key) == nonMetadataKeys.end();
}

JsonValue resultSection(JsonObject& data, KeyList keys) {
  JsonValue* result = data.find(resultKeys.front());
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
  return sharedMember(data, progressKeys.front());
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
  return sharedMember(data, transcriptKeys.front());
}

}  // namespace pv
