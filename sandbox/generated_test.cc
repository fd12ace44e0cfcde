/*
 * Checks the generators by writing records into strings and, for most checks, parsing them back
 * with the JSON reader. Small helpers turn a length or an id into text or a parsed document.
 * Repeatability and layout are compared on the raw text, while structure, timing and counts are
 * read from the parsed values. Sizes stay at a few megabytes or half an hour, enough to show the
 * proportions that larger records follow.
 */
#include "generated.h"

#include <gtest/gtest.h>

#include <string>

#include "json/document.h"
#include "testing/json_literal.h"

namespace pv::sandbox {
namespace {

// The writer keeps a reference to out, so out is declared first. finish() is not called, so even
// indented text ends without a final line feed.
std::string recordText(int minutes, bool words = true, Layout layout = Layout::Compact) {
  std::string out;
  JsonWriter writer(out, layout);
  writeGeneratedRecord(writer, minutes, words);
  return out;
}

JsonDocument generatedRecord(int minutes, bool words = true) {
  return pv::testing::parseObject(recordText(minutes, words));
}

// Reads the number from its text as a 64-bit integer; std::stoll throws if the text does not start
// with a number, which fails the test.
long long millis(JsonValue value) {
  return std::stoll(std::string(value.numberText().view()));
}

TEST(GeneratedMinutes, ReadsOnlyCanonicalIdsWithinRange) {
  struct Case {
    std::string id;
    std::optional<int> minutes;
  };
  // The rows sit on both sides of each rule: the longest length and one minute more, zero and a
  // leading zero, no digits, a plus sign, a missing or doubled suffix, a capital in the prefix,
  // and a number too large for int.
  const Case cases[] = {
      {"gen-1m", 1},
      {"gen-60m", 60},
      {"gen-" + std::to_string(maxGeneratedMinutes) + "m", maxGeneratedMinutes},
      {"gen-" + std::to_string(maxGeneratedMinutes + 1) + "m", std::nullopt},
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
  EXPECT_EQ(recordText(7), recordText(7));
  // Two lengths already differ in id and duration, so this shows that the records differ, not that
  // their words do.
  EXPECT_NE(recordText(7), recordText(8));
}

TEST(GeneratedRecord, TellsTheSameConversationWithoutWords) {
  JsonDocument with = generatedRecord(9);
  JsonDocument without = generatedRecord(9, false);
  JsonArray full = with.root().asObject().get("transcript").asObject().get("segments").asArray();
  JsonArray bare = without.root().asObject().get("transcript").asObject().get("segments").asArray();
  // Stops the test on a mismatch, since the loop indexes both arrays by the size of the first.
  ASSERT_EQ(full.size(), bare.size());
  for (std::size_t i = 0; i < full.size(); ++i) {
    EXPECT_EQ(full[i].asObject().get("content").asString(),
              bare[i].asObject().get("content").asString());
    EXPECT_FALSE(bare[i].asObject().contains("words"));
  }
  // Searches the whole text, so a "words" key outside the segments would be found too.
  EXPECT_EQ(recordText(9, false).find("\"words\""), std::string::npos);
}

TEST(GeneratedRecord, IsTheSameDocumentIndented) {
  std::string compact = recordText(2);
  std::string indented = recordText(2, true, Layout::Indented);
  EXPECT_EQ(compact.find('\n'), std::string::npos);
  EXPECT_GT(indented.size(), compact.size());
  std::string squeezed;
  bool inString = false;
  // Removes the layout by dropping spaces and line feeds outside strings, while spaces inside
  // content stay. A quote counts as escaped if a backslash stands just before it, so this relies
  // on no string ending in an escaped backslash.
  for (std::size_t i = 0; i < indented.size(); ++i) {
    char c = indented[i];
    if (c == '"' && (i == 0 || indented[i - 1] != '\\')) inString = !inString;
    if (inString || (c != ' ' && c != '\n')) squeezed += c;
  }
  EXPECT_EQ(squeezed, compact);
}

TEST(GeneratedRecord, FillsTheWholeDurationWithTimedWords) {
  for (int minutes : {1, 30}) {
    SCOPED_TRACE(minutes);
    JsonDocument record = generatedRecord(minutes);
    JsonObject data = record.root().asObject();
    EXPECT_EQ(data.get("recordingId").asString(), "gen-" + std::to_string(minutes) + "m");
    EXPECT_EQ(millis(data.get("durationMs")), minutes * 60000LL);
    EXPECT_TRUE(data.get("progress").isObject());
    EXPECT_TRUE(data.get("result").asObject().get("summary").isString());

    JsonArray segments = data.get("transcript").asObject().get("segments").asArray();
    ASSERT_FALSE(segments.empty());
    // Starts below zero because the first segment begins at 0 and has to pass the strict
    // comparison.
    long long previousStart = -1;
    std::size_t words = 0;
    for (JsonValue segment : segments) {
      JsonObject object = segment.asObject();
      long long start = millis(object.get("startMs"));
      EXPECT_GT(start, previousStart);
      EXPECT_LT(start, minutes * 60000LL);
      previousStart = start;
      EXPECT_TRUE(object.get("translatedContent").isString());
      JsonArray timed = object.get("words").asArray();
      ASSERT_FALSE(timed.empty());
      // The first word may begin up to 99 ms after its segment, never before it.
      EXPECT_GE(millis(timed[0].asObject().get("startMs")), start);
      // Each turn rounds down to whole 400 ms words and so loses less than one. One minute holds
      // at most 12 turns, which keeps its count above 138 out of 150, well within the limits
      // below.
      words += timed.size();
    }
    // About 150 words a minute, as people speak.
    EXPECT_GT(words, minutes * 120u);
    EXPECT_LT(words, minutes * 180u);
  }
}

TEST(ShapedRecord, ReadsOnlyIdsOfKnownShapesAndSizes) {
  struct Case {
    std::string id;
    std::optional<RecordShape> shape;
    int megabytes;
  };
  // The rejected rows include an empty name ("shape--1mb"), no name at all ("shape-1mb") and a
  // name that is only the beginning of a known one ("shape-wide-1mb").
  const Case cases[] = {
      {"shape-words-10mb", RecordShape::Words, 10},
      {"shape-no-words-1mb", RecordShape::NoWords, 1},
      {"shape-long-strings-100mb", RecordShape::LongStrings, 100},
      {"shape-short-strings-7mb", RecordShape::ShortStrings, 7},
      {"shape-tiny-values-10mb", RecordShape::TinyValues, 10},
      {"shape-wide-object-" + std::to_string(maxShapedMegabytes) + "mb", RecordShape::WideObject,
       maxShapedMegabytes},
      {"shape-deep-nests-3mb", RecordShape::DeepNests, 3},
      {"shape-deep-nests-" + std::to_string(maxShapedMegabytes + 1) + "mb", std::nullopt, 0},
      {"shape-deep-nests-0mb", std::nullopt, 0},
      {"shape-deep-nests-01mb", std::nullopt, 0},
      {"shape-deep-nests-mb", std::nullopt, 0},
      {"shape-deep-nests-1m", std::nullopt, 0},
      {"shape-wide-1mb", std::nullopt, 0},
      {"shape--1mb", std::nullopt, 0},
      {"shape-1mb", std::nullopt, 0},
      {"gen-1m", std::nullopt, 0},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.id);
    std::optional<ShapedRecord> record = shapedRecord(row.id);
    // Expects a record exactly when the row names a shape; the 0 in rejected rows is a filler that
    // is not compared.
    ASSERT_EQ(record.has_value(), row.shape.has_value());
    if (!record) continue;
    EXPECT_EQ(record->shape, *row.shape);
    EXPECT_EQ(record->megabytes, row.megabytes);
  }
}

// Dereferences the parsed id without a check, so it may be called only with ids that shapedRecord
// accepts.
std::string shapedText(std::string_view id) {
  std::string out;
  JsonWriter writer(out, Layout::Compact);
  writeShapedRecord(writer, id, *shapedRecord(id));
  return out;
}

TEST(ShapedRecord, IsARecordOfItsIdAndSizeTheSameEveryTime) {
  for (std::string_view name : {"words", "no-words", "long-strings", "short-strings", "tiny-values",
                                "wide-object", "deep-nests"}) {
    std::string id = "shape-" + std::string(name) + "-2mb";
    SCOPED_TRACE(id);
    std::string text = shapedText(id);
    EXPECT_EQ(text, shapedText(id));
    // Ten percent either way leaves room for rounding to whole units: long-strings writes two
    // texts of 1,050,000 bytes, about 2,100,000 in all.
    EXPECT_GT(text.size(), 1'800'000u);
    EXPECT_LT(text.size(), 2'200'000u);
    JsonDocument record = pv::testing::parseObject(text);
    JsonObject data = record.root().asObject();
    EXPECT_EQ(data.get("recordingId").asString(), id);
    EXPECT_TRUE(data.get("progress").isObject());
    EXPECT_TRUE(data.get("result").isObject());
  }
}

TEST(ShapedRecord, HoldsItsBulkInTheShapeItIsNamedFor) {
  JsonDocument wide = pv::testing::parseObject(shapedText("shape-wide-object-1mb"));
  JsonObject labels = wide.root().asObject().get("labels").asObject();
  // Every member distinct, as many as fourteen bytes each make.
  EXPECT_EQ(labels.size(), 1'000'000u / 14);
  // Shuffled: the keys of the response are not in order already.
  std::string text = shapedText("shape-wide-object-1mb");
  // In unshuffled order the first key would be m00000000, so looking at the first member is
  // enough.
  EXPECT_EQ(text.find(R"("labels":{"m00000000")"), std::string::npos);

  JsonDocument tiny = pv::testing::parseObject(shapedText("shape-tiny-values-1mb"));
  JsonArray levels = tiny.root().asObject().get("levels").asArray();
  EXPECT_EQ(levels.size(), 500'000u);
  // ASSERT ends the test at the first bad digit, where EXPECT could report half a million
  // failures.
  for (JsonValue level : levels) ASSERT_EQ(level.numberText().view().size(), 1u);

  JsonDocument long_ = pv::testing::parseObject(shapedText("shape-long-strings-3mb"));
  JsonArray segments =
      long_.root().asObject().get("transcript").asObject().get("segments").asArray();
  // 3,000,000 bytes round to three texts of 1,050,000.
  ASSERT_EQ(segments.size(), 3u);
  for (JsonValue segment : segments) {
    EXPECT_GT(segment.asObject().get("content").asString().size(), 1'000'000u);
  }

  JsonDocument deep = pv::testing::parseObject(shapedText("shape-deep-nests-1mb"));
  JsonValue nest = deep.root().asObject().get("nested").asArray()[0];
  int depth = 0;
  // Follows the first element of each "a" array, counting objects. The innermost array is empty,
  // and the default JsonValue put in its place ends the loop.
  for (; nest.isObject(); ++depth) {
    JsonArray inner = nest.asObject().get("a").asArray();
    nest = inner.empty() ? JsonValue() : inner[0];
  }
  EXPECT_EQ(depth, 64);
}

TEST(GeneratedProgress, DescribesACompletedRecording) {
  std::string text;
  JsonWriter writer(text, Layout::Compact);
  writeGeneratedProgress(writer, 12);
  JsonDocument progress = pv::testing::parseObject(text);
  EXPECT_EQ(progress.root().asObject().get("recordingId").asString(), "gen-12m");
  EXPECT_EQ(progress.root().asObject().get("state").asString(), "completed");
  // The same text has to appear unchanged inside the detail record, which works because both are
  // compact. The comma shows that another member follows it.
  EXPECT_NE(recordText(12).find("\"progress\":" + text + ","), std::string::npos);
}

}  // namespace
}  // namespace pv::sandbox
