/*
 * Pins the text views byte for byte, from the text of a single value up to whole progress and list
 * outputs. Inputs are JSON literals parsed per test or per case, and each output goes into a new
 * buffer, so a stray space, blank line or changed order fails the comparison. Several documents
 * list their members in another order than the output, to show that the key lists decide it.
 */
#include "output/text_views.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/json_literal.h"

namespace pv {
namespace {

using testing::parseObject;
using testing::parseValue;

TEST(TextField, GivesTheTextFormOfEachKind) {
  struct Case {
    std::string json;
    std::string text;
  };
  // Covers the six kinds. A string of two spaces stays as it is, since nothing is trimmed, whereas
  // "" has the same empty text as null, an object or an array. Numbers must keep their spelling:
  // -0 keeps its sign and 0.50 its last zero.
  const Case cases[] = {
      {R"("Weekly sync")", "Weekly sync"},
      {R"("  ")", "  "},
      {R"("")", ""},
      {"20", "20"},
      {"0.50", "0.50"},
      {"1e3", "1e3"},
      {"-0", "-0"},
      {"123456789012345678901234567890", "123456789012345678901234567890"},
      {"true", "true"},
      {"false", "false"},
      {"null", ""},
      {R"({"a": 1})", ""},
      {"[1, 2]", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // Must outlive the comparison below, which reads text that views it.
    JsonDocument value = parseValue(c.json);
    EXPECT_EQ(textField(value.root()), c.text);
  }
}

TEST(TextField, MissingMemberAndMissingObjectAreEmpty) {
  JsonDocument object = parseObject(R"({"a": "x"})");
  EXPECT_EQ(textField(object.root().asObject(), "a"), "x");
  EXPECT_EQ(textField(object.root().asObject(), "b"), "");
  // An object made without any document reads like one that lacks the key.
  EXPECT_EQ(textField(JsonObject(), "a"), "");
}

TEST(WriteFields, WritesNonEmptyFieldsInKeyListOrder) {
  constexpr std::array<std::string_view, 4> keys = {"z", "a", "m", "q"};
  struct Case {
    std::string name;
    std::string indent;
    std::string json;
    std::string text;
  };
  // The expected texts show the spacing exactly. A value of one space gives "a:" and two spaces,
  // one from the separator and one from the value. The indent is written once per field, so the
  // second line of "one\ntwo" starts at the margin.
  const Case cases[] = {
      {"key list order, not document order", "", R"({"a": "1", "m": "2", "z": "3"})",
       "z: 3\na: 1\nm: 2\n"},
      {"indent before every line", "  ", R"({"a": 1, "q": true})", "  a: 1\n  q: true\n"},
      {"false is printed", "", R"({"q": false})", "q: false\n"},
      {"empty, null, object and array print nothing", "",
       R"({"z": "", "a": null, "m": {"x": 1}, "q": [1]})", ""},
      {"a string of one space is printed", "", R"({"a": " "})", "a:  \n"},
      {"keys outside the list are ignored", "", R"({"b": "x", "zz": "y"})", ""},
      {"line breaks are kept, later lines unindented", "  ", R"({"a": "one\ntwo"})",
       "  a: one\ntwo\n"},
      {"numbers keep their literal text", "", R"({"a": 0.50, "m": 1e2})", "a: 0.50\nm: 1e2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JsonDocument object = parseObject(c.json);
    TextBuffer out;
    writeFields(out, c.indent, object.root().asObject(), keys);
    EXPECT_EQ(out.text(), c.text);
  }
}

TEST(WriteFields, NoObjectWritesNothing) {
  // One buffer takes both calls, so its size of 0 proves that neither wrote anything, not even an
  // indent or a line break.
  TextBuffer out;
  writeFields(out, "  ", JsonObject(), listItemFields);
  writeProgress(out, JsonObject());
  EXPECT_EQ(out.size(), 0u);
}

TEST(WriteProgress, WritesAllFifteenFieldsInOrder) {
  // The members stand in exactly the reverse of the output order, and "t14" and "t15" carry the
  // positions of their fields. The member "extra" is in no key list and must not appear. The false
  // of "retryable" must still be printed, and 1e2 and 0.50 must keep their spelling.
  JsonDocument progress = parseObject(R"({
    "updatedAt": "t15", "retryAvailableUntil": "t14", "retryable": false,
    "errorMessage": "m", "errorCode": "E1", "automaticAttempt": 2,
    "estimatedRemainingSeconds": 30, "overallProgress": 1e2, "stageProgress": 0.50,
    "stageDisplayName": "Transcribing", "stage": "asr", "status": "processing",
    "state": "running", "recordingStatus": "open", "recordingId": "r1", "extra": "x"})");
  TextBuffer out;
  writeProgress(out, progress.root().asObject());
  EXPECT_EQ(out.text(),
            "recordingId: r1\n"
            "recordingStatus: open\n"
            "state: running\n"
            "status: processing\n"
            "stage: asr\n"
            "stageDisplayName: Transcribing\n"
            "stageProgress: 0.50\n"
            "overallProgress: 1e2\n"
            "estimatedRemainingSeconds: 30\n"
            "automaticAttempt: 2\n"
            "errorCode: E1\n"
            "errorMessage: m\n"
            "retryable: false\n"
            "retryAvailableUntil: t14\n"
            "updatedAt: t15\n");
}

TEST(WriteProgress, StatusWithOnlyIdAndStateIsTwoLines) {
  // The other thirteen fields are missing and leave no trace, and the id comes first although the
  // document has it second.
  JsonDocument data = parseObject(R"({"state": "done", "recordingId": "r1"})");
  TextBuffer out;
  writeProgress(out, data.root().asObject());
  EXPECT_EQ(out.text(), "recordingId: r1\nstate: done\n");
}

TEST(WriteList, WritesEachRecordingUnderItsHeadlineThenThePagingFields) {
  JsonDocument data = parseObject(R"({
    "list": [{"recordingId": "rec-7", "title": "Weekly sync", "status": "completed",
              "sourceType": "direct", "todoCount": 3}],
    "page": 1, "pageSize": 20, "hasMore": false})");
  TextBuffer out;
  writeList(out, data.root().asObject());
  EXPECT_EQ(out.text(),
            "rec-7  Weekly sync\n"
            "  status: completed\n"
            "  sourceType: direct\n"
            "  todoCount: 3\n"
            "page: 1\n"
            "pageSize: 20\n"
            "hasMore: false\n");
}

TEST(WriteList, LeavesOutWhatIsMissingAndSaysWhenNoRecordingIsFound) {
  struct Case {
    std::string name;
    std::string json;
    std::string text;
  };
  // An empty array gives the "No recordings found." line, but [{}] does not: it holds one element,
  // whose headline is only the two separating spaces. The same spaces trail an id without a title,
  // as in "b  ". A null "hasMore" prints no line, and the last case lists its item fields in
  // reverse to check their order.
  const Case cases[] = {
      {"empty list, then the paging fields", R"({"list": [], "page": 2, "hasMore": null})",
       "No recordings found.\npage: 2\n"},
      {"empty list without paging fields", R"({"list": []})", "No recordings found.\n"},
      {"headline without id and title", R"({"list": [{}]})", "  \n"},
      {"headline of null and an array", R"({"list": [{"recordingId": null, "title": [1]}]})",
       "  \n"},
      {"headline of a number and a boolean", R"({"list": [{"recordingId": 42, "title": true}]})",
       "42  true\n"},
      {"elements in array order",
       R"({"list": [{"recordingId": "b", "durationMs": 5}, {"recordingId": "a"}], "pageSize": 1})",
       "b  \n  durationMs: 5\na  \npageSize: 1\n"},
      {"every item field in its order",
       R"({"list": [{"todoCount": 6, "durationMs": 5, "updatedAt": "u", "createdAt": "c",
                     "sourceType": "s", "status": "t", "extra": "x"}]})",
       "  \n  status: t\n  sourceType: s\n  createdAt: c\n  updatedAt: u\n  durationMs: 5\n"
       "  todoCount: 6\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JsonDocument data = parseObject(c.json);
    TextBuffer out;
    // The paging fields are part of each expected text, so a case also fails if they are missing,
    // repeated or written before the recordings.
    writeList(out, data.root().asObject());
    EXPECT_EQ(out.text(), c.text);
  }
}

}  // namespace
}  // namespace pv
