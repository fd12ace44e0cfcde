#include "json/document.h"

#include <gtest/gtest.h>
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "json/reader.h"
#include "json/writer.h"
#include "memory/chunks.h"
#include "memory/pages.h"
#include "testing/resident_pages.h"

namespace pv {
namespace {

JsonDocument parsed(std::string_view text) {
  Result<JsonDocument> document = parseJson(text);
  EXPECT_TRUE(document.ok()) << document.error().message();
  return document.ok() ? std::move(document).value() : JsonDocument();
}

std::string written(JsonDocument document) {
  TextBuffer out;
  appendJsonDocument(out, std::move(document));
  return out.text();
}

// The text of element `i` of a document made by `longArray`.
std::string elementText(std::size_t i) {
  return std::string(1000 + i % 7, static_cast<char>('a' + i % 26)) + std::to_string(i);
}

// The speaker of element `i`: a text that a run of a thousand elements
// shares, first met well inside the document.
std::string speaker(std::size_t i) {
  return "Speaker " + std::to_string(i / 1000);
}

// An array of `count` objects with a long text and a speaker each: some
// megabytes, over several chunks. Their keys come in one order, then from
// the middle on in another, which the rest share.
std::string longArray(std::size_t count) {
  std::string text = "[";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += ",";
    std::string n = R"("n": )" + std::to_string(i);
    std::string rest = R"("speaker": ")";
    rest.append(speaker(i)).append(R"(", "text": ")").append(elementText(i)).append("\"");
    text.append("{")
        .append(i < count / 2 ? n : rest)
        .append(", ")
        .append(i < count / 2 ? rest : n)
        .append("}");
  }
  return text + "]";
}

// Takes what chunks the pool keeps and overwrites them: memory given back
// too early then no longer reads as it did.
void scribbleOverKeptChunks() {
  std::vector<void*> taken;
  for (int i = 0; i < 40; ++i) {
    void* chunk = takeChunk();
    ASAN_UNPOISON_MEMORY_REGION(chunk, chunkSize);
    std::memset(chunk, 0xa5, chunkSize);
    taken.push_back(chunk);
  }
  for (void* chunk : taken) giveBackChunk(chunk);
}

TEST(JsonDocument, SelectsMembersIntoANewObjectOfTheirOwnValues) {
  JsonDocument document = parsed(R"({"a": [1], "b": "two", "c": {"d": 4}, "e": null})");
  JsonObject source = document.root().asObject();
  JsonValue selected =
      document.selectMembers(source, [](std::string_view key) { return key != "b"; });
  ASSERT_TRUE(selected.isObject());
  JsonObject object = selected.asObject();
  ASSERT_EQ(object.size(), 3u);
  // The values are the source's own, not copies.
  EXPECT_EQ(object.get("a").asArray().begin(), source.get("a").asArray().begin());
  EXPECT_EQ(object.get("c").asObject().get("d").numberText(), "4");
  EXPECT_TRUE(object.contains("e"));
  EXPECT_FALSE(object.contains("b"));
  JsonValue none = document.selectMembers(source, [](std::string_view) { return false; });
  EXPECT_TRUE(none.isObject() && none.asObject().empty());
  // The record itself stays as it was.
  EXPECT_EQ(source.size(), 4u);
  EXPECT_EQ(written(std::move(document)),
            "{\n  \"a\": [\n    1\n  ],\n  \"b\": \"two\",\n  \"c\": {\n    \"d\": 4\n  },\n"
            "  \"e\": null\n}\n");
}

TEST(JsonDocument, ARerootedDocumentStandsForThePartItWasGiven) {
  JsonDocument document = parsed(R"({"code": "OK", "data": {"x": [true]}})");
  document.reroot(document.root().asObject().get("data"));
  JsonDocument moved = std::move(document);
  EXPECT_TRUE(moved.root().asObject().get("x").asArray()[0].asBool());
  // NOLINTNEXTLINE(bugprone-use-after-move,clang-analyzer-cplusplus.Move)
  EXPECT_TRUE(document.root().isNull());
  EXPECT_EQ(written(std::move(moved)), "{\n  \"x\": [\n    true\n  ]\n}\n");
}

TEST(JsonDocument, ReadingOnceGivesBackWhatThePassedElementsHeld) {
  const std::size_t count = 6000;
  // The array between two members that lie before and after it in memory,
  // in the chunks it shares with them.
  const std::string before = std::string(3000, 'b');
  const std::string after = std::string(3000, 'a');
  JsonDocument document = parsed(R"({"before": ")" + before + R"(", "list": )" + longArray(count) +
                                 R"(, "after": ")" + after + "\"}");
  JsonObject record = document.root().asObject();
  const std::size_t held = document.bytesHeld();
  ASSERT_GT(held, 3 * chunkSize);
  std::size_t index = 0;
  std::size_t least = held;
  for (JsonValue element : document.readOnce(record.get("list").asArray())) {
    // Each element is whole when its turn comes, with the key list and the
    // texts it shares with the elements before it.
    JsonObject object = element.asObject();
    ASSERT_EQ(object.get("text").asString(), elementText(index)) << index;
    ASSERT_EQ(object.get("speaker").asString(), speaker(index)) << index;
    ASSERT_EQ(object.get("n").numberText(), std::to_string(index));
    least = std::min(least, document.bytesHeld());
    if (index % 500 == 0) scribbleOverKeptChunks();
    ++index;
  }
  EXPECT_EQ(index, count);
  // All but the chunks of the first and last elements, and the one that
  // holds the array itself, went back while the elements were read.
  EXPECT_LE(least, held - (held / chunkSize - 3) * chunkSize);
  // What lies beside the array in its first and last chunks stays.
  EXPECT_EQ(record.get("before").asString(), before);
  EXPECT_EQ(record.get("after").asString(), after);
}

TEST(JsonDocument, ReadingOnceGivesBackTheLongTextsOfPassedElements) {
  // Texts of over half a chunk, which but for the first do not fit in the
  // rest of one, in elements that all fit in one chunk, between two long
  // texts that lie outside the array.
  const std::size_t count = 8;
  const std::size_t size = 1'100'000;
  auto text = [&](std::size_t i) { return std::string(size, static_cast<char>('a' + i % 26)); };
  std::string list = "[";
  for (std::size_t i = 0; i < count; ++i) {
    list +=
        (i > 0 ? R"(,{"n":)" : R"({"n":)") + std::to_string(i) + R"(,"text":")" + text(i) + "\"}";
  }
  list += "]";
  const std::string before = std::string(size, 'B');
  const std::string after = std::string(size, 'A');
  JsonDocument document =
      parsed(R"({"before":")" + before + R"(","list":)" + list + R"(,"after":")" + after + "\"}");
  JsonObject record = document.root().asObject();
  const std::size_t held = document.bytesHeld();
  ASSERT_GT(held, count * size);
  std::size_t index = 0;
  for (JsonValue element : document.readOnce(record.get("list").asArray())) {
    ASSERT_EQ(element.asObject().get("text").asString(), text(index)) << index;
    ASSERT_EQ(element.asObject().get("n").numberText(), std::to_string(index));
    ++index;
  }
  EXPECT_EQ(index, count);
  // The texts of the elements went back as they were passed, but for the
  // first two: the first's lies before its block, and the second's fits in
  // the first one's chunk, of which only pages go back.
  EXPECT_LE(document.bytesHeld(), held - (count - 2) * size);
  EXPECT_EQ(record.get("before").asString(), before);
  EXPECT_EQ(record.get("after").asString(), after);
}

TEST(JsonWriter, TheOutputGrowsIntoTheMemoryTheWrittenElementsGaveBack) {
  JsonDocument document = parsed(longArray(12000));
  // The chunks of the document, found from the texts in them.
  std::set<std::uintptr_t> chunks;
  for (JsonValue element : document.root().asArray()) {
    auto address =
        reinterpret_cast<std::uintptr_t>(element.asObject().get("text").asString().data());
    chunks.insert(address & ~(chunkSize - 1));
  }
  ASSERT_GT(chunks.size(), 3u);
  TextBuffer out;
  appendJsonDocument(out, std::move(document));
  // The document goes only when writing ends, so a chunk of the output that
  // was one of the document's came back while it was written.
  std::size_t reused = 0;
  for (std::string_view piece : out.pieces()) {
    reused += chunks.contains(reinterpret_cast<std::uintptr_t>(piece.data())) ? 1 : 0;
  }
  EXPECT_GT(reused, 0u);
  EXPECT_EQ(out.text(), written(parsed(longArray(12000))));
}

// A flat array of `count` one-digit numbers, and the digit at `i` of it.
char tinyValue(std::size_t i) {
  return static_cast<char>('0' + (i * 3 + i / 7) % 10);
}
std::string tinyValues(std::size_t count) {
  std::string text = "[";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    text += tinyValue(i);
  }
  return text + "]";
}

// The resident pages that lie wholly between `from` and `to`, and their
// number.
std::pair<std::size_t, std::size_t> residentBetween(const void* from, const void* to) {
  const std::uintptr_t page = pages::pageSize();
  const auto* begin = static_cast<const char*>(from);
  begin += (page - reinterpret_cast<std::uintptr_t>(from) % page) % page;
  const char* end = static_cast<const char*>(to) - reinterpret_cast<std::uintptr_t>(to) % page;
  if (end <= begin) return {0, 0};
  const auto size = static_cast<std::size_t>(end - begin);
  return {testing::residentPages(begin, size), size / page};
}

// The array's words, in a block mapped on its own, go back a step at a time
// behind the element read last; each element reads as it was when its turn
// comes, and the array still knows its size.
TEST(JsonDocument, ReadingOnceGivesBackTheWordsOfALargeArray) {
  const std::size_t count = 600'000;
  JsonDocument document = parsed(R"({"levels": )" + tinyValues(count) + "}");
  JsonArray levels = document.root().asObject().get("levels").asArray();
  const json_detail::Word* words = levels[0].word();
  auto [resident, all] = residentBetween(words, words + count);
  ASSERT_GT(all, 1000u);
  ASSERT_EQ(resident, all);
  const std::size_t stepPages = ElementPass::kReleaseStep / pages::pageSize();
  std::size_t index = 0;
  for (JsonValue value : document.readOnce(levels)) {
    ASSERT_EQ(value.numberText(), std::string(1, tinyValue(index))) << index;
    // What lies before the element read now went back but for a step; what
    // lies after it is all there.
    if (index % 20'000 == 0) {
      std::pair<std::size_t, std::size_t> before = residentBetween(words, words + index);
      ASSERT_LE(before.first, stepPages) << index;
      std::pair<std::size_t, std::size_t> after = residentBetween(words + index, words + count);
      ASSERT_EQ(after.first, after.second) << index;
    }
    ++index;
  }
  EXPECT_EQ(index, count);
  EXPECT_EQ(levels.size(), count);
  EXPECT_LT(residentBetween(words, words + count).first, stepPages + 1);
}

TEST(JsonWriter, WritesALargeArrayOfTinyValuesWhileGivingBackItsWords) {
  const std::size_t count = 600'000;
  std::string expected = "{\n  \"levels\": [";
  for (std::size_t i = 0; i < count; ++i) {
    expected.append(i > 0 ? ",\n    " : "\n    ").append(1, tinyValue(i));
  }
  expected += "\n  ]\n}\n";
  // Compared as a whole without printing both sides on failure.
  EXPECT_TRUE(written(parsed(R"({"levels": )" + tinyValues(count) + "}")) == expected);
}

}  // namespace
}  // namespace pv
