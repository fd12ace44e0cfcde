/*
 * Checks, from the caller's side, the exact bytes that writeOutput hands to its writer. A test
 * builds an invocation and a JSON text, and output() parses the text, runs the call against a new
 * recording writer and returns the bytes for comparison. Table tests cover the text views, the
 * JSON form and the escaping on a terminal; the last test swaps in a writer that fails. Expected
 * texts are spelled out in full, so a change in spacing, key order or line ends shows up as a
 * failure.
 */
#include "output/write_output.h"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "output/detail_sections.h"
#include "testing/failing_writer.h"
#include "testing/json_literal.h"

namespace pv {
namespace {

using testing::FailingWriter;
using testing::parseObject;

// Records every write separately, each with all its pieces, to show that the
// output goes out in one.
class RecordingWriter final : public Writer {
 public:
  // The default stands for a pipe or file, so a test sees terminal escaping only when it asks for
  // it. The answer stays fixed for the writer's life.
  explicit RecordingWriter(bool terminal = false) : terminal_(terminal) {}
  Status writePieces(std::span<const std::string_view> pieces) override {
    // The entry is added before the pieces are joined, so a write with no pieces, or only empty
    // ones, still counts as a write. The bytes are copied because the views belong to the caller.
    std::string& written = writes.emplace_back();
    for (std::string_view piece : pieces) written += piece;
    return {};
  }
  // writeOutput decides from this answer whether to escape control characters, which lets one
  // input be tested both ways without a real terminal.
  bool isTerminal() const override { return terminal_; }
  std::vector<std::string> writes;

 private:
  bool terminal_;
};

// Shared by the failing writer and the check after it, so the test can tell this error from one
// made on the way.
const Error errClosed{"stdout closed"};

// A call that names no key still carries "k-test-1", so data holding that text gets redacted even
// where a test sets no key. JsonModeRedactsASectionAsItWritesIt relies on this default.
Invocation invocation(Command command, bool json = false,
                      std::optional<DetailSection> section = std::nullopt,
                      std::string apiKey = "k-test-1") {
  Invocation result;
  result.command = command;
  result.apiKey = std::move(apiKey);
  result.jsonOutput = json;
  result.section = section;
  return result;
}

// Runs writeOutput and returns what it wrote, checking that it was one write.
std::string output(std::string_view json, const Invocation& call, bool terminal = false) {
  RecordingWriter out(terminal);
  // parseObject runs anew on each call because writeOutput consumes its document; a case that is
  // run twice therefore passes the JSON text again, not a parsed record.
  Status status = writeOutput(out, parseObject(json), call);
  EXPECT_TRUE(status.ok());
  // The checks here are EXPECT and not ASSERT, since ASSERT returns without a value and can't be
  // used in a function that returns a string. The code goes on after a failure, so the next line
  // must not call front() on an empty vector.
  EXPECT_EQ(out.writes.size(), 1u);
  return out.writes.empty() ? "" : out.writes.front();
}

const char* const detailExample = R"({
  "recordingId": "rec-7", "title": "Weekly sync", "status": "completed",
  "sourceType": "direct", "originalFilename": "sync.m4a", "transcriptLanguage": "en",
  "progress": {"recordingId": "rec-7", "state": "completed", "stage": "done",
               "overallProgress": 100, "retryable": false},
  "result": {"summary": "Release date agreed.", "translatedSummary": "Fecha acordada.",
             "outline": [{"start": 0, "theme": "Release", "overview": "Date agreed"},
                         {"start": 420, "theme": "Budget", "overview": "Approved"}],
             "translatedOutline": []},
  "todoRevision": 3,
  "todoAssignees": [{"assigneeId": "u1", "name": "Dana"}],
  "todo": [{"title": "Send notes", "done": true, "assigneeId": "u1",
            "description": "Share with everyone"},
           {"title": "Book room", "done": false}],
  "translatedTodo": [{"title": "Enviar notas", "done": true, "assigneeId": "u1"}],
  "transcript": {"segments": [{"startMs": 0, "speakerName": "Dana", "content": "Let us begin.",
                               "translatedContent": "Empecemos.",
                               "words": [{"startMs": 0, "text": "Let"},
                                         {"startMs": 180, "text": "us"},
                                         {"startMs": 320, "text": "begin."}]}]}
})";

const char* const todoLines =
    "todo\n"
    "todoRevision: 3\n"
    "[x] Send notes (Dana)\n"
    "  Share with everyone\n"
    "[ ] Book room\n"
    "Translation\n"
    "[x] Enviar notas (Dana)\n";

TEST(WriteOutput, DetailTextShowsEverySectionInOrderOrOnlyTheOneNamed) {
  EXPECT_EQ(output(detailExample, invocation(Command::detail)),
            std::string("metadata\n"
                        "recordingId: rec-7\n"
                        "title: Weekly sync\n"
                        "status: completed\n"
                        "sourceType: direct\n"
                        "originalFilename: sync.m4a\n"
                        "transcriptLanguage: en\n"
                        "\n"
                        "progress\n"
                        "recordingId: rec-7\n"
                        "state: completed\n"
                        "stage: done\n"
                        "overallProgress: 100\n"
                        "retryable: false\n"
                        "\n"
                        "summary\n"
                        "Release date agreed.\n"
                        "Translation\n"
                        "Fecha acordada.\n"
                        "\n") +
                todoLines +
                "\n"
                "outline\n"
                "[0 ms] Release: Date agreed\n"
                "[420 ms] Budget: Approved\n"
                "\n"
                "transcript\n"
                "[0 ms] Dana: Let us begin.\n"
                "  Translation: Empecemos.\n"
                "  [0 ms] Let\n"
                "  [180 ms] us\n"
                "  [320 ms] begin.\n");
  // With a section named, the output is that section alone, heading included, with no empty line
  // before or after.
  EXPECT_EQ(output(detailExample, invocation(Command::detail, false, DetailSection::todo)),
            todoLines);
}

// A null result and absent keys read the same way: the heading stays and "Unavailable." stands
// below it. The empty line goes between sections only, so the text ends with a single line feed.
TEST(WriteOutput, WholeRecordSeparatesSixSectionsByOneEmptyLine) {
  EXPECT_EQ(output(R"({"recordingId": "r1", "result": null})", invocation(Command::detail)),
            "metadata\nrecordingId: r1\n\n"
            "progress\nUnavailable.\n\n"
            "summary\nUnavailable.\n\n"
            "todo\nUnavailable.\n\n"
            "outline\nUnavailable.\n\n"
            "transcript\nUnavailable.\n");
}

// Redaction has to see the finished text, not single values, because a key can match across
// pieces. With the key "r1\nst", the lines "recordingId: r1" and "state: done" become
// "recordingId: [REDACTED]ate: done"; neither value holds that key alone.
TEST(WriteOutput, TextModeWritesTheCommandsViewRedactedAsOneText) {
  struct Case {
    std::string name;
    Invocation call;
    std::string json;
    std::string text;
  };
  // Labels and headings are matched too: the key "ogr" turns "progress" into "pr[REDACTED]ess".
  // The key "p w" is also found as "p+w" and "p%20w", and hex digits match in either case. Numbers
  // keep their literal text, so 0.50 is not shortened to 0.5.
  const Case cases[] = {
      {"list worked example", invocation(Command::list),
       R"({"list": [{"recordingId": "rec-7", "title": "Weekly sync", "status": "completed",
                     "sourceType": "direct", "todoCount": 3}],
           "page": 1, "pageSize": 20, "hasMore": false})",
       "rec-7  Weekly sync\n  status: completed\n  sourceType: direct\n  todoCount: 3\n"
       "page: 1\npageSize: 20\nhasMore: false\n"},
      {"empty list", invocation(Command::list), R"({"list": []})", "No recordings found.\n"},
      {"status", invocation(Command::status),
       R"({"state": "done", "recordingId": "r1", "list": [], "overallProgress": 0.50})",
       "recordingId: r1\nstate: done\noverallProgress: 0.50\n"},
      {"one section: no empty line around it",
       invocation(Command::detail, false, DetailSection::summary),
       R"({"recordingId": "r1", "result": null})", "summary\nUnavailable.\n"},
      {"key in a value", invocation(Command::status, false, std::nullopt, "k-test-1"),
       R"({"recordingId": "r1", "state": "k-test-1 and k-test-1"})",
       "recordingId: r1\nstate: [REDACTED] and [REDACTED]\n"},
      {"key across a label and its value",
       invocation(Command::status, false, std::nullopt, "state: x"),
       R"({"recordingId": "r1", "state": "xy"})", "recordingId: r1\n[REDACTED]y\n"},
      {"key across lines", invocation(Command::status, false, std::nullopt, "r1\nst"),
       R"({"recordingId": "r1", "state": "done"})", "recordingId: [REDACTED]ate: done\n"},
      {"key in a heading and a fixed word",
       invocation(Command::detail, false, DetailSection::progress, "ogr"),
       R"({"recordingId": "r1", "progress": {}})", "pr[REDACTED]ess\nUnavailable.\n"},
      {"key as a number in a label's value", invocation(Command::detail, false, std::nullopt, "7"),
       R"({"recordingId": "r7", "durationMs": 1700})",
       "metadata\nrecordingId: r[REDACTED]\ndurationMs: 1[REDACTED]00\n\n"
       "progress\nUnavailable.\n\nsummary\nUnavailable.\n\ntodo\nUnavailable.\n\n"
       "outline\nUnavailable.\n\ntranscript\nUnavailable.\n"},
      {"escaped forms of a key with a space",
       invocation(Command::status, false, std::nullopt, "p w"),
       R"({"recordingId": "p w", "state": "p+w", "stage": "p%20w"})",
       "recordingId: [REDACTED]\nstate: [REDACTED]\nstage: [REDACTED]\n"},
      {"escaped forms with lower-case and mixed-case hex digits",
       invocation(Command::status, false, std::nullopt, "cl\xc3\xa9/"),
       R"({"recordingId": "r1", "state": "cl%c3%a9%2f", "stage": "cl%C3%a9%2F"})",
       "recordingId: r1\nstate: [REDACTED]\nstage: [REDACTED]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(output(c.json, c.call), c.text);
  }
}

TEST(WriteOutput, JsonTodoSectionIsIndentedTwoSpacesPerLevelWithKeysInOrder) {
  EXPECT_EQ(output(R"({"translated": 1, "todoRevision": 3, "todoAssignees": [],
                       "todo": [{"title": "report", "done": false}], "recordingId": "r1"})",
                   invocation(Command::detail, true, DetailSection::todo)),
            "{\n"
            "  \"todo\": [\n"
            "    {\n"
            "      \"done\": false,\n"
            "      \"title\": \"report\"\n"
            "    }\n"
            "  ],\n"
            "  \"todoAssignees\": [],\n"
            "  \"todoRevision\": 3\n"
            "}\n");
}

// JSON output must stay valid after redaction, so it works on values and member keys and not
// across the punctuation between them. A member whose key holds the API key is left out with its
// value.
TEST(WriteOutput, JsonModeWritesTheWholeObjectOrTheSectionRedactedValueByValue) {
  struct Case {
    std::string name;
    Invocation call;
    std::string json;
    std::string text;
  };
  // With the key "42", the number 1420 becomes the string "1[REDACTED]0", since the marker can't
  // stand in a number. With "a/b", "A%2fb" is kept: case is ignored in the hex digits of an escape
  // but not in the key's letters. "Zed" sorts before "recordingId" because upper-case letters have
  // lower byte values.
  const Case cases[] = {
      {"summary of a null result", invocation(Command::detail, true, DetailSection::summary),
       R"({"recordingId": "r1", "result": null})", "null\n"},
      {"todo without its keys", invocation(Command::detail, true, DetailSection::todo),
       R"({"recordingId": "r1"})", "{}\n"},
      {"whole object in byte order of keys, whatever the command",
       invocation(Command::status, true),
       R"({"state": "s", "recordingId": "r1", "Zed": {"b": [], "a": null}})",
       "{\n  \"Zed\": {\n    \"a\": null,\n    \"b\": []\n  },\n  \"recordingId\": \"r1\",\n"
       "  \"state\": \"s\"\n}\n"},
      {"numbers keep their literal text", invocation(Command::list, true),
       R"({"list": [], "a": 1.50, "b": 1e3, "c": -0})",
       "{\n  \"a\": 1.50,\n  \"b\": 1e3,\n  \"c\": -0,\n  \"list\": []\n}\n"},
      {"key in values and in a member's key",
       invocation(Command::list, true, std::nullopt, "k-test-1"),
       R"({"list": ["k-test-1", "xk-test-1k-test-1"], "k-test-1": "v", "k-test-1x": {}})",
       "{\n  \"list\": [\n    \"[REDACTED]\",\n    \"x[REDACTED][REDACTED]\"\n  ]\n}\n"},
      {"escaped forms in either case, in values and member keys",
       invocation(Command::list, true, std::nullopt, "a/b"),
       R"({"list": ["a%2fb", "a%2Fb", "A%2fb"], "x-a%2fb": 1, "y": 2})",
       "{\n  \"list\": [\n    \"[REDACTED]\",\n    \"[REDACTED]\",\n    \"A%2fb\"\n  ],\n"
       "  \"y\": 2\n}\n"},
      {"digits-only key turns a number into a string",
       invocation(Command::list, true, std::nullopt, "42"), R"({"list": [], "page": 1420})",
       "{\n  \"list\": [],\n  \"page\": \"1[REDACTED]0\"\n}\n"},
      {"key in a section's members",
       invocation(Command::detail, true, DetailSection::transcript, "s3"),
       R"({"transcript": {"segments": [{"content": "s3 s3"}]}, "s3": 1})",
       "{\n  \"segments\": [\n    {\n      \"content\": \"[REDACTED] [REDACTED]\"\n    }\n  "
       "]\n}\n"},
      {"HTML-sensitive and special characters", invocation(Command::list, true),
       "{\"list\": [\"<&>\", \"\u2028\", \"\xc3\xa9\", \"\x7f\"]}",
       "{\n  \"list\": [\n    \"\\u003c\\u0026\\u003e\",\n    \"\\u2028\",\n    \"\xc3\xa9\",\n"
       "    \"\x7f\"\n  ]\n}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(output(c.json, c.call), c.text);
  }
}

TEST(WriteOutput, EscapesWhatATerminalActsOnOnlyForATerminal) {
  struct Case {
    std::string name;
    Invocation call;
    std::string json;
    std::string onTerminal;
    std::string elsewhere;
  };
  const Case cases[] = {
      {"text with CSI sequences", invocation(Command::status),
       R"({"recordingId": "r1", "state": "\u001b[31mred\u001b[0m"})",
       "recordingId: r1\nstate: \\u001b[31mred\\u001b[0m\n",
       "recordingId: r1\nstate: \x1b[31mred\x1b[0m\n"},
      {"text with a carriage return, DEL, a C1 control and a backslash",
       invocation(Command::status), R"({"recordingId": "r1", "state": "a\rb\u007f\u009bc\\d\te"})",
       "recordingId: r1\nstate: a\\u000db\\u007f\\u009bc\\\\d\te\n",
       "recordingId: r1\nstate: a\rb\x7f\xc2\x9b"
       "c\\d\te\n"},
      {"JSON with ESC, DEL and a C1 control", invocation(Command::status, true),
       R"({"s": "\u001b]0;x\u0007\u007f\u0085"})",
       "{\n  \"s\": \"\\u001b]0;x\\u0007\\u007f\\u0085\"\n}\n",
       "{\n  \"s\": \"\\u001b]0;x\\u0007\x7f\xc2\x85\"\n}\n"},
      {"text: a key holding U+0085 is redacted before escaping",
       invocation(Command::status, false, std::nullopt, "k\xc2\x85y"),
       R"({"recordingId": "r1", "state": "k\u0085y and k%c2%85y"})",
       "recordingId: r1\nstate: [REDACTED] and [REDACTED]\n",
       "recordingId: r1\nstate: [REDACTED] and [REDACTED]\n"},
      {"text: a key holding ESC is redacted before escaping",
       invocation(Command::status, false, std::nullopt, "k\x1b[y"),
       R"({"recordingId": "r1", "state": "k\u001b[y"})", "recordingId: r1\nstate: [REDACTED]\n",
       "recordingId: r1\nstate: [REDACTED]\n"},
      {"JSON: a key holding U+0085 is redacted before escaping",
       invocation(Command::status, true, std::nullopt, "k\xc2\x85y"),
       R"({"s": "k\u0085y", "k\u0085y": 1})", "{\n  \"s\": \"[REDACTED]\"\n}\n",
       "{\n  \"s\": \"[REDACTED]\"\n}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(output(c.json, c.call, true), c.onTerminal);
    EXPECT_EQ(output(c.json, c.call, false), c.elsewhere);
  }
}

// Both kinds of redaction meet inside one section: the member named by the default key disappears,
// and the value of "note" becomes the marker.
TEST(WriteOutput, JsonModeRedactsASectionAsItWritesIt) {
  RecordingWriter out;
  Invocation call = invocation(Command::detail, true, DetailSection::progress);
  ASSERT_TRUE(
      writeOutput(out, parseObject(R"({"progress": {"k-test-1": 1, "note": "k-test-1"}})"), call)
          .ok());
  // ASSERT ends the test here if nothing was written, before front() is called on an empty vector.
  ASSERT_EQ(out.writes.size(), 1u);
  EXPECT_EQ(out.writes.front(), "{\n  \"note\": \"[REDACTED]\"\n}\n");
}

// The calls cover three text views, the whole JSON object and one JSON section, so an error has to
// come through each of these routes.
TEST(WriteOutput, ReturnsTheWritersErrorUnchanged) {
  const Invocation calls[] = {invocation(Command::list), invocation(Command::status),
                              invocation(Command::detail), invocation(Command::detail, true),
                              invocation(Command::detail, true, DetailSection::todo)};
  for (const Invocation& call : calls) {
    // These calls have no name of their own, so the trace is put together from the command, the
    // mode and the section, if one is set.
    SCOPED_TRACE(std::string(commandName(call.command)) + (call.jsonOutput ? " json " : " text ") +
                 std::string(call.section ? sectionName(*call.section) : ""));
    FailingWriter out(errClosed);
    Status status =
        writeOutput(out, parseObject(R"({"recordingId": "r1", "state": "s", "list": []})"), call);
    // ASSERT stops before error() is read from a status that holds none.
    ASSERT_FALSE(status.ok());
    EXPECT_TRUE(status.error().is(errClosed));
    // Exactly one attempt: a failed write is neither repeated nor followed by another.
    EXPECT_EQ(out.writes(), 1);
  }
}

}  // namespace
}  // namespace pv
