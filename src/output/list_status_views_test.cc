/*
 * Compares the text views of the status and list commands with their exact output. Each test
 * parses a JSON literal, writes it into a fresh TextBuffer and checks the whole text, so a changed
 * order, indent or line end fails as much as a wrong value.
 */
#include "output/list_status_views.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/json_literal.h"

namespace pv {
namespace {

using testing::parseObject;

TEST(WriteFields, NoObjectWritesNothing) {
  TextBuffer out;
  // A default JsonObject has no members, so every field counts as missing, and neither a line nor
  // the indent is written.
  writeFields(out, "  ", JsonObject(), listItemFields);
  writeProgress(out, JsonObject());
  EXPECT_EQ(out.size(), 0u);
}

TEST(WriteProgress, WritesAllFifteenFieldsInOrder) {
  // The members stand in exactly the reverse of the output order, so the order of the lines can
  // only come from progressFields. `extra` is not in that table and gets no line. 0.50 and 1e2
  // keep their spelling, which converting them to a number and back could lose.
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
  // The state comes first in the record but second in the text, and the missing fields leave no
  // empty lines.
  JsonDocument data = parseObject(R"({"state": "done", "recordingId": "r1"})");
  TextBuffer out;
  writeProgress(out, data.root().asObject());
  EXPECT_EQ(out.text(), "recordingId: r1\nstate: done\n");
}

TEST(WriteList, WritesEachRecordingUnderItsHeadlineThenThePagingFields) {
  // Three of the six item fields are missing here and are skipped, while the paging fields follow
  // without the indent of the item fields.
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
  // A headline keeps its two separating spaces even when both texts are empty, hence the line of
  // two spaces for `{}`. Null and an array read as empty text there, while 42 and true are written
  // as they stand. A null paging field is left out like a missing one.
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
    writeList(out, data.root().asObject());
    EXPECT_EQ(out.text(), c.text);
  }
}

}  // namespace
}  // namespace pv
