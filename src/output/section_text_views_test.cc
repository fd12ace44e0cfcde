/*
 * Pins the exact text of the section views, down to trailing spaces and blank lines. One table
 * drives writeSection for whole sections, heading included; the others call the item writers and
 * list helpers directly, which makes their edge cases visible without a heading around them. Every
 * case parses its own JSON and writes into a fresh buffer. Objects taken from a parsed document
 * are views, so the document stays in scope while they are used.
 */
#include "output/section_text_views.h"

#include <gtest/gtest.h>

#include <string>

#include "output/detail_sections.h"
#include "testing/json_literal.h"

namespace pv {
namespace {

using testing::parseObject;
using testing::parseValue;

// Passes the same document twice over, as the section value through its root and as the owner of
// the memory that a transcript gives back while it is written. The text therefore has to be taken
// from `out`, and the section is not read again.
std::string section(DetailSection name, std::string_view json) {
  JsonDocument data = parseValue(json);
  TextBuffer out;
  writeSection(out, name, data.root(), data);
  return out.text();
}

TEST(WriteSection, WritesHeadingAndBodyOrUnavailable) {
  struct Case {
    std::string name;
    DetailSection section;
    std::string json;
    std::string text;
  };
  const Case cases[] = {
      {"null value", DetailSection::transcript, "null", "transcript\nUnavailable.\n"},
      {"array value", DetailSection::transcript, "[{}]", "transcript\nUnavailable.\n"},
      {"string value", DetailSection::transcript, R"("text")", "transcript\nUnavailable.\n"},
      {"progress without its keys", DetailSection::progress, R"({"other": 1})",
       "progress\nUnavailable.\n"},
      {"progress", DetailSection::progress, R"({"state": "done", "recordingId": "r1"})",
       "progress\nrecordingId: r1\nstate: done\n"},
      {"metadata in field order", DetailSection::metadata,
       R"({"transcriptLanguage": "en", "durationMs": 9, "updatedAt": "u", "createdAt": "c",
           "originalFilename": "f", "sourceType": "s", "status": "t", "title": "T",
           "recordingId": "r1", "todoCount": 4})",
       "metadata\nrecordingId: r1\ntitle: T\nstatus: t\nsourceType: s\noriginalFilename: f\n"
       "createdAt: c\nupdatedAt: u\ndurationMs: 9\ntranscriptLanguage: en\n"},
      {"summary and translation", DetailSection::summary,
       R"({"summary": "S", "translatedSummary": "T"})", "summary\nS\nTranslation\nT\n"},
      {"translation without summary", DetailSection::summary,
       R"({"summary": "", "translatedSummary": "T"})", "summary\nTranslation\nT\n"},
      {"translation as a number", DetailSection::summary, R"({"translatedSummary": 1.50})",
       "summary\nTranslation\n1.50\n"},
      {"translation as an object", DetailSection::summary,
       R"({"summary": "S", "translatedSummary": {}})", "summary\nS\n"},
      {"empty summary object", DetailSection::summary, "{}", "summary\nUnavailable.\n"},
      {"todo with only a revision", DetailSection::todo, R"({"todoRevision": 3})",
       "todo\ntodoRevision: 3\n"},
      {"translated todo without objects", DetailSection::todo,
       R"({"todo": [{"title": "a"}], "translatedTodo": [1, "x", null, []]})", "todo\n[ ] a\n"},
      {"translated todo as a string", DetailSection::todo, R"({"translatedTodo": "x"})",
       "todo\nUnavailable.\n"},
      {"translated todo uses the same names", DetailSection::todo,
       R"({"todoAssignees": [{"assigneeId": "u1", "name": "Dana"}],
           "todo": [{"title": "a", "assigneeId": "u1"}],
           "translatedTodo": [{"title": "b", "assigneeId": "u1", "done": true}]})",
       "todo\n[ ] a (Dana)\nTranslation\n[x] b (Dana)\n"},
      {"outline with translation", DetailSection::outline,
       R"({"outline": [{"start": 0, "theme": "A", "overview": "a"}],
           "translatedOutline": [7, {"start": "1", "overview": "b"}]})",
       "outline\n[0 ms] A: a\nTranslation\n[1 ms] b\n"},
      {"empty translated outline", DetailSection::outline,
       R"({"outline": [], "translatedOutline": []})", "outline\nUnavailable.\n"},
      {"segment, translation, then words", DetailSection::transcript,
       R"({"segments": [{"startMs": 5, "speakerName": "A", "content": "hi", "translatedContent": "hola",
           "words": [{"startMs": 5, "speakerName": "A", "text": "hi"}, "skip", {}]}]})",
       "transcript\n[5 ms] A: hi\n  Translation: hola\n  [5 ms] A: hi\n  \n"},
      {"one empty segment is a written line", DetailSection::transcript, R"({"segments": [{}]})",
       "transcript\n\n"},
      {"segments that are not objects", DetailSection::transcript, R"({"segments": [1, "x"]})",
       "transcript\nUnavailable.\n"},
      {"segments null", DetailSection::transcript, R"({"segments": null})",
       "transcript\nUnavailable.\n"},
      {"segments a string", DetailSection::transcript, R"({"segments": "[{}]"})",
       "transcript\nUnavailable.\n"},
      {"segments a number", DetailSection::transcript, R"({"segments": 3})",
       "transcript\nUnavailable.\n"},
      {"segments an object", DetailSection::transcript,
       R"({"segments": {"0": {"startMs": 5, "content": "hi"}, "content": "x"}})",
       "transcript\nUnavailable.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(section(c.section, c.json), c.text);
  }
}

TEST(WriteTimedItem, WritesTimeLabelAndText) {
  struct Case {
    std::string json;
    std::string text;
  };
  // The brackets and the colon depend on the text being non-empty, not on the key being present:
  // null, [] and {} all give empty text and leave a bare newline. A label alone still gets its ":
  // ", and a time alone its "[12 ms] ", each with a trailing space. The unit is added to any time
  // text, even "00:01". Booleans count as text, and 1e3 is not normalised.
  const Case cases[] = {
      {R"({"t": 0, "l": "Dana", "x": "Hello"})", "[0 ms] Dana: Hello\n"},
      {R"({"t": "00:01", "x": "Hello"})", "[00:01 ms] Hello\n"},
      {R"({"l": "Dana", "x": ""})", "Dana: \n"},
      {R"({"l": "Dana"})", "Dana: \n"},
      {R"({"t": 12})", "[12 ms] \n"},
      {R"({"t": null, "l": [], "x": {}})", "\n"},
      {"{}", "\n"},
      {R"({"t": true, "l": false, "x": 1e3})", "[true ms] false: 1e3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    JsonDocument item = parseObject(c.json);
    TextBuffer out;
    // The keys are arguments, so made-up short ones do as well as those of segments or outlines.
    writeTimedItem(out, item.root().asObject(), "t", "l", "x");
    EXPECT_EQ(out.text(), c.text);
  }
}

TEST(WriteTodo, MarksTitlesNamesAndDescriptions) {
  // One entry per lookup outcome: a plain id, an id that items give as a number, the empty key
  // that items without an id fall back to, and an assignee whose name is empty. The id "u9" used
  // below is left out, to cover a failed lookup.
  AssigneeNames names = {{"u1", "Dana"}, {"7", "Sam"}, {"", "Nobody"}, {"u2", ""}};
  struct Case {
    std::string json;
    std::string text;
  };
  // Only the boolean true marks an item; "true" and 1 do not. The number 7 finds "Sam" through its
  // text "7". A missing id and an empty one both look up the empty key and print "(Nobody)", while
  // an unknown id and an empty name print no parentheses.
  const Case cases[] = {
      {R"({"done": true, "title": "a", "assigneeId": "u1"})", "[x] a (Dana)\n"},
      {R"({"done": false, "title": "a", "assigneeId": "u1"})", "[ ] a (Dana)\n"},
      {R"({"done": "true", "title": "a", "assigneeId": "u9"})", "[ ] a\n"},
      {R"({"done": 1, "title": "a", "assigneeId": 7})", "[ ] a (Sam)\n"},
      {R"({"done": null, "title": "", "assigneeId": "u2"})", "[ ] \n"},
      {R"({"title": "a"})", "[ ] a (Nobody)\n"},
      {R"({"title": "a", "assigneeId": ""})", "[ ] a (Nobody)\n"},
      {R"({"title": "a", "assigneeId": "u1", "description": "more"})", "[ ] a (Dana)\n  more\n"},
      {R"({"title": "a", "assigneeId": "u2", "description": ""})", "[ ] a\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    JsonDocument item = parseObject(c.json);
    // A list of one, since writeTodo takes a span; the object is a view into `item`, which
    // outlives the call.
    const JsonObject items[] = {item.root().asObject()};
    TextBuffer out;
    writeTodo(out, items, names);
    EXPECT_EQ(out.text(), c.text);
  }
}

TEST(AssigneeNames, LaterDuplicatesWinAndMissingIdsUseTheEmptyKey) {
  // Three pairs collide. "u1" goes from Dana to Kim, the number 7 and the string "7" meet under
  // one key where the empty name replaces Sam, and the absent and null ids meet under the empty
  // key, leaving Second. "u3" has no name and is kept with an empty one.
  JsonDocument assignees = parseValue(R"([
    {"assigneeId": "u1", "name": "Dana"},
    {"assigneeId": "u1", "name": "Kim"},
    {"assigneeId": 7, "name": "Sam"},
    {"assigneeId": "7", "name": ""},
    {"name": "First"},
    {"assigneeId": null, "name": "Second"},
    {"assigneeId": "u3"},
    "not an object"])");
  // objectItems drops the trailing string before the names are read, as assigneeNames accepts only
  // objects.
  AssigneeNames names = assigneeNames(objectItems(assignees.root()));
  // The extra parentheses are needed because the macro would otherwise split its arguments at the
  // commas inside the braces.
  EXPECT_EQ(names, (AssigneeNames{{"u1", "Kim"}, {"7", ""}, {"", "Second"}, {"u3", ""}}));
}

TEST(ObjectItems, KeepsOnlyObjectsOfAnArray) {
  JsonDocument array = parseValue(R"([{"a": 1}, 2, "x", null, [], {"b": 2}])");
  ObjectItems items = objectItems(array.root());
  // ASSERT rather than EXPECT, because the lines below index both items and must not run on a
  // shorter list.
  ASSERT_EQ(items.size(), 2u);
  // The array's own objects, not copies: their members sit where the array's do.
  EXPECT_EQ(items[0].get("a").word(), array.root().asArray()[0].asObject().get("a").word());
  // The second item kept comes from position 5 of the array, as the four elements between are not
  // objects.
  EXPECT_EQ(items[1].get("b").word(), array.root().asArray()[5].asObject().get("b").word());
  JsonDocument object = parseValue(R"({"a": {}})");
  // An object is not searched for nested objects; whatever is not an array gives an empty list.
  EXPECT_TRUE(objectItems(object.root()).empty());
  EXPECT_TRUE(objectItems(JsonValue()).empty());
}

}  // namespace
}  // namespace pv
