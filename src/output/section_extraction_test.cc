/*
 * Checks, on parsed JSON literals, which members of a detail record reach each section, and that
 * cutting a section out neither copies values nor alters the record. Most cases go through
 * detailSection with a section name, while selectFields is also called directly. A section lives
 * in the document it was cut from, so each test takes the section first and then hands document
 * and value together to compact, which turns them into text for the comparison.
 */
#include "output/section_extraction.h"

#include <gtest/gtest.h>

#include <string>

#include "json/writer.h"
#include "output/detail_sections.h"
#include "testing/json_literal.h"

namespace pv {
namespace {

using testing::parseObject;

// The document rooted at `value`, one of its own values, without its layout;
// no string in these tests holds a space.
std::string compact(JsonDocument document, JsonValue value) {
  // The writer takes a whole document, so the value has to become its root first; otherwise the
  // full record would be printed.
  document.reroot(value);
  TextBuffer text;
  appendJsonDocument(text, std::move(document));
  std::string out;
  for (char c : text.text()) {
    if (c != ' ' && c != '\n') out += c;
  }
  return out;
}

TEST(DetailSection, CutsEachSectionOutOfTheRecord) {
  struct Case {
    std::string name;
    std::string data;
    DetailSection section;
    std::string expected;  // compact JSON
  };
  const std::string full = R"({
    "recordingId": "r1", "title": "T", "todoCount": 2, "summary": "top", "extra": [1],
    "progress": {"state": "done"}, "transcript": {"segments": []},
    "result": {"summary": "S", "translatedSummary": null, "outline": [], "other": 1},
    "todo": [], "todoAssignees": [], "todoRevision": 3, "translatedTodo": null})";
  // Null and {} mean different things here: a `result` that is missing or no object gives null,
  // while an object without the wanted keys gives {}. To-do is selected from the root itself, so
  // it gives {} even when none of its keys exist. Expected members stand in alphabetical order,
  // not in the order of the input.
  const Case cases[] = {
      {"metadata is the rest of the record", full, DetailSection::metadata,
       R"({"extra":[1],"recordingId":"r1","summary":"top","title":"T","todoCount":2})"},
      {"metadata of only the seven keys is empty",
       R"({"todo": 1, "todoAssignees": 1, "todoRevision": 1, "translatedTodo": 1,
           "result": 1, "progress": 1, "transcript": 1})",
       DetailSection::metadata, "{}"},
      {"progress is the member itself", full, DetailSection::progress, R"({"state":"done"})"},
      {"progress missing", "{}", DetailSection::progress, "null"},
      {"summary reads only result, keeps null members", full, DetailSection::summary,
       R"({"summary":"S","translatedSummary":null})"},
      {"summary of a null result", R"({"result": null, "summary": "top"})", DetailSection::summary,
       "null"},
      {"summary without result", "{}", DetailSection::summary, "null"},
      {"summary of a result that is an array", R"({"result": [{"summary": "S"}]})",
       DetailSection::summary, "null"},
      {"summary of a result without its keys", R"({"result": {"outline": []}})",
       DetailSection::summary, "{}"},
      {"outline", full, DetailSection::outline, R"({"outline":[]})"},
      {"outline of a string result", R"({"result": "x"})", DetailSection::outline, "null"},
      {"todo holds its four keys", full, DetailSection::todo,
       R"({"todo":[],"todoAssignees":[],"todoRevision":3,"translatedTodo":null})"},
      {"todo without its keys is empty", R"({"todoCount": 1})", DetailSection::todo, "{}"},
      {"todo with only a revision", R"({"todoRevision": "7"})", DetailSection::todo,
       R"({"todoRevision":"7"})"},
      {"transcript is the member itself", full, DetailSection::transcript, R"({"segments":[]})"},
      {"transcript as a string", R"({"transcript": "text"})", DetailSection::transcript,
       R"("text")"},
      {"transcript as an array", R"({"transcript": [1]})", DetailSection::transcript, "[1]"},
      {"transcript missing", "{}", DetailSection::transcript, "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JsonDocument data = parseObject(c.data);
    JsonValue section = detailSection(data, c.section);
    // The section is cut before the move, and `data` is made anew in each round, so no round sees
    // a moved-from document.
    EXPECT_EQ(compact(std::move(data), section), c.expected);
  }
}

TEST(DetailSection, SharesMembersAndLeavesTheRecordAlone) {
  JsonDocument data = parseObject(R"({"recordingId": "r1", "tags": ["a"], "todo": [{"title": "x"}],
                                      "result": {"outline": [{"start": 0}]}})");
  // This view is taken before the sections are cut and compared afterwards, so it relies on new
  // objects leaving the record's values in place.
  JsonObject record = data.root().asObject();
  JsonValue metadata = detailSection(data, DetailSection::metadata);
  JsonValue todo = detailSection(data, DetailSection::todo);
  JsonValue outline = detailSection(data, DetailSection::outline);

  // Nested values are the record's own, not copies: their elements sit where
  // the record's do.
  EXPECT_EQ(metadata.asObject().get("tags").asArray().begin(),
            record.get("tags").asArray().begin());
  EXPECT_EQ(todo.asObject().get("todo").asArray().begin(), record.get("todo").asArray().begin());
  EXPECT_EQ(outline.asObject().get("outline").asArray().begin(),
            record.get("result").asObject().get("outline").asArray().begin());

  // The new objects are separate: the record gains and loses no member.
  JsonValue whole = data.root();
  // `whole` is fetched in its own statement because the order of evaluating arguments is
  // unspecified: a data.root() written here could run after the move.
  EXPECT_EQ(compact(std::move(data), whole),
            R"({"recordingId":"r1","result":{"outline":[{"start":0}]},"tags":["a"],)"
            R"("todo":[{"title":"x"}]})");
}

TEST(SelectFields, CopiesPresentKeysOnly) {
  // The list order differs from the source on purpose: each source member is looked up in the
  // list, so `c` is never met, `d` is dropped and `a` still comes before `b`.
  constexpr std::array<std::string_view, 3> keys = {"b", "a", "c"};
  JsonDocument source = parseObject(R"({"a": null, "b": 1, "d": 2})");
  JsonValue selected = selectFields(source, source.root().asObject(), keys);
  EXPECT_EQ(compact(std::move(source), selected), R"({"a":null,"b":1})");
}

}  // namespace
}  // namespace pv
