#include "generated.h"

#include <gtest/gtest.h>

#include "json/writer.h"

namespace pv::sandbox {
namespace {

std::string serialize(const JsonValue& value) {
  std::string out;
  appendJsonDocument(out, value);
  return out;
}

long long millis(const JsonValue& value) {
  return std::stoll(std::string(value.numberText()));
}

TEST(GeneratedMinutes, ReadsOnlyCanonicalIdsWithinRange) {
  struct Case {
    std::string id;
    std::optional<int> minutes;
  };
  const Case cases[] = {
      {"gen-1m", 1},
      {"gen-60m", 60},
      {"gen-4320m", 4320},
      {"gen-4321m", std::nullopt},
      {"gen-0m", std::nullopt},
      {"gen-05m", std::nullopt},
      {"gen-m", std::nullopt},
      {"gen-+5m", std::nullopt},
      {"gen-5", std::nullopt},
      {"gen-5mm", std::nullopt},
      {"Gen-5m", std::nullopt},
      {"rec-7", std::nullopt},
      {"gen-99999999999m", std::nullopt},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.id);
    EXPECT_EQ(generatedMinutes(row.id), row.minutes);
  }
}

TEST(GeneratedRecord, IsTheSameEveryTime) {
  EXPECT_EQ(serialize(generatedRecord(7)), serialize(generatedRecord(7)));
  EXPECT_NE(serialize(generatedRecord(7)), serialize(generatedRecord(8)));
}

TEST(GeneratedRecord, FillsTheWholeDurationWithTimedWords) {
  for (int minutes : {1, 30}) {
    SCOPED_TRACE(minutes);
    JsonValue record = generatedRecord(minutes);
    const JsonObject& data = record.asObject();
    EXPECT_EQ(data.get("recordingId").asString(), "gen-" + std::to_string(minutes) + "m");
    EXPECT_EQ(millis(data.get("durationMs")), minutes * 60000LL);
    EXPECT_TRUE(data.get("progress").isObject());
    EXPECT_TRUE(data.get("result").asObject().get("summary").isString());

    const JsonArray& segments = data.get("transcript").asObject().get("segments").asArray();
    ASSERT_FALSE(segments.empty());
    long long previousStart = -1;
    std::size_t words = 0;
    for (const JsonValue& segment : segments) {
      const JsonObject& object = segment.asObject();
      long long start = millis(object.get("startMs"));
      EXPECT_GT(start, previousStart);
      EXPECT_LT(start, minutes * 60000LL);
      previousStart = start;
      EXPECT_TRUE(object.get("translatedContent").isString());
      const JsonArray& timed = object.get("words").asArray();
      ASSERT_FALSE(timed.empty());
      EXPECT_GE(millis(timed.front().asObject().get("startMs")), start);
      words += timed.size();
    }
    // About 150 words a minute, as people speak.
    EXPECT_GT(words, minutes * 120u);
    EXPECT_LT(words, minutes * 180u);
  }
}

TEST(GeneratedProgress, DescribesACompletedRecording) {
  JsonValue progress = generatedProgress(12);
  EXPECT_EQ(progress.asObject().get("recordingId").asString(), "gen-12m");
  EXPECT_EQ(progress.asObject().get("state").asString(), "completed");
  EXPECT_EQ(serialize(progress), serialize(generatedRecord(12).asObject().get("progress")));
}

}  // namespace
}  // namespace pv::sandbox
