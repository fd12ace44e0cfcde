#include "output/section_extraction.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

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
constexpr FieldList membersOf(DetailSection section) {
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

JsonValue resultSection(JsonDocument& data, FieldList keys) {
  JsonValue result = objectOrEmpty(data.root()).get(resultKeys.front());
  if (!result.isObject()) return JsonValue();
  return selectFields(data, result.asObject(), keys);
}

}  // namespace

JsonValue selectFields(JsonDocument& document, JsonObject source, FieldList keys) {
  return document.selectMembers(source, [keys](std::string_view key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
  });
}

JsonValue metadataSection(JsonDocument& data) {
  return data.selectMembers(objectOrEmpty(data.root()), isMetadataKey);
}

JsonValue progressSection(JsonDocument& data) {
  return objectOrEmpty(data.root()).get(progressKeys.front());
}

JsonValue summarySection(JsonDocument& data) {
  return resultSection(data, summaryKeys);
}

JsonValue todoSection(JsonDocument& data) {
  return selectFields(data, objectOrEmpty(data.root()), todoKeys);
}

JsonValue outlineSection(JsonDocument& data) {
  return resultSection(data, outlineKeys);
}

JsonValue transcriptSection(JsonDocument& data) {
  return objectOrEmpty(data.root()).get(transcriptKeys.front());
}

}  // namespace pv
