/*
 * Runs the detail command end to end against a sandbox server and compares exit code, standard
 * output and standard error with exact expected values. The tests go through the fixture's
 * pardenvale(), which points the program at the shared sandbox and also checks that neither output
 * stream shows the test key. Small records are compared in full, so field order, blank lines and
 * left-out fields are part of what is tested. The two long generated recordings are checked by
 * counting printed word lines instead, and one of them also by the response size found in the
 * sandbox's log.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "fixture.h"

namespace pv::e2e {
namespace {

using DetailCommand = SandboxTest;

// Covers the six sections in their fixed order, with one blank line between sections and none
// after the last. With --include-words, each word of a segment gets its own indented line with its
// start time, below the segment's translation.
TEST_F(DetailCommand, PrintsEverySectionWithWordsWhenAskedFor) {
  EXPECT_EQ(pardenvale({"detail", "rec-7", "--include-words"}),
            (Outcome{0,
                     "metadata\n"
                     "recordingId: rec-7\n"
                     "title: Weekly sync\n"
                     "status: completed\n"
                     "sourceType: direct\n"
                     "originalFilename: sync.m4a\n"
                     "createdAt: 2026-03-02T09:00:00Z\n"
                     "updatedAt: 2026-03-02T09:41:12Z\n"
                     "durationMs: 1834000\n"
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
                     "\n"
                     "todo\n"
                     "todoRevision: 3\n"
                     "[x] Send notes (Dana)\n"
                     "  Share with everyone\n"
                     "[ ] Book room\n"
                     "Translation\n"
                     "[x] Enviar notas (Dana)\n"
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
                     "  [320 ms] begin.\n",
                     ""}));
}

// Metadata and progress still print for a queued recording, while the four sections that depend on
// its result say Unavailable. and the exit code stays 0. Absent fields such as durationMs are left
// out, but a value of zero is printed, as in stageProgress: 0. The text view also omits sourceUrl,
// which PrintsTheWholeRecordAsJson shows for this same record.
TEST_F(DetailCommand, MarksWhatARecordingInTheQueueDoesNotHaveYet) {
  EXPECT_EQ(pardenvale({"detail", "rec-webinar-yt"}),
            (Outcome{0,
                     "metadata\n"
                     "recordingId: rec-webinar-yt\n"
                     "title: Product webinar: spring release\n"
                     "status: processing\n"
                     "sourceType: youtube\n"
                     "originalFilename: Spring release webinar\n"
                     "createdAt: 2026-03-11T16:00:00Z\n"
                     "updatedAt: 2026-03-11T16:00:03Z\n"
                     "\n"
                     "progress\n"
                     "recordingId: rec-webinar-yt\n"
                     "recordingStatus: processing\n"
                     "state: queued\n"
                     "status: processing\n"
                     "stage: queued\n"
                     "stageDisplayName: Waiting in queue\n"
                     "stageProgress: 0\n"
                     "overallProgress: 0\n"
                     "estimatedRemainingSeconds: 600\n"
                     "automaticAttempt: 0\n"
                     "updatedAt: 2026-03-11T16:00:03Z\n"
                     "\n"
                     "summary\n"
                     "Unavailable.\n"
                     "\n"
                     "todo\n"
                     "Unavailable.\n"
                     "\n"
                     "outline\n"
                     "Unavailable.\n"
                     "\n"
                     "transcript\n"
                     "Unavailable.\n",
                     ""}));
}

TEST_F(DetailCommand, PrintsOneSectionAsText) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // The rows vary the spelling as well as the section: the value as a separate word, the value
  // after an equals sign, and the option ahead of the recording id. The first row is the rec-7
  // transcript without --include-words, so the translation stays and the word lines go. A selected
  // section keeps its heading but has no blank line after it.
  const Case cases[] = {
      {{"detail", "rec-7", "--section", "transcript"},
       "transcript\n"
       "[0 ms] Dana: Let us begin.\n"
       "  Translation: Empecemos.\n"},
      {{"detail", "rec-standup-live", "--section=transcript"},
       "transcript\n"
       "[0 ms] Priya: Morning, everyone. Quick round today.\n"
       "[6200 ms] Jonas: I finished the export fix and I'm on the review queue next.\n"},
      {{"detail", "--section", "summary", "rec-standup-live"}, "summary\nUnavailable.\n"},
      {{"detail", "rec-budget-q3", "--section", "outline"},
       "outline\n"
       "[0 ms] Opening: Agenda and goals for the review\n"
       "[184000 ms] Travel: Travel spending is 12% over plan\n"
       "[1020500 ms] Hiring: Four of five planned hires made\n"
       "[2105000 ms] Tooling: Freeze on new tooling until October\n"
       "Translation\n"
       "[0 ms] Apertura: Agenda y objetivos de la revisión\n"
       "[184000 ms] Viajes: El gasto en viajes supera el plan en un 12 %\n"
       "[1020500 ms] Contratación: Cuatro de cinco contrataciones previstas\n"
       "[2105000 ms] Herramientas: Congelación de herramientas nuevas hasta octubre\n"},
      {{"detail", "rec-retro-live", "--section", "todo"},
       "todo\n"
       "todoRevision: 1\n"
       "[ ] Quarantine flaky tests (Sam Okafor)\n"
       "  Start with the three that failed most this sprint\n"
       "[ ] Set up the weekly on-call rotation (Léa Martin)\n"
       "[x] Share the retro notes\n"
       "Translation\n"
       "[ ] Mettre en quarantaine les tests instables (Sam Okafor)\n"
       "  Commencer par les trois qui ont échoué le plus souvent ce sprint\n"
       "[ ] Mettre en place l'astreinte tournante hebdomadaire (Léa Martin)\n"
       "[x] Partager les notes de la rétro\n"},
      {{"detail", "rec-welcome-sample", "--section", "summary"},
       "summary\n"
       "A short tour: upload a recording or paste a video link, then read the transcript, "
       "summary, outline and to-do list.\n"
       "Translation\n"
       "Eine kurze Tour: Laden Sie eine Aufnahme hoch oder fügen Sie einen Videolink ein und "
       "lesen Sie dann Transkript, Zusammenfassung, Gliederung und Aufgabenliste.\n"},
      {{"detail", "rec-conference-talk", "--section", "progress"},
       "progress\n"
       "recordingId: rec-conference-talk\n"
       "recordingStatus: failed\n"
       "state: failed\n"
       "status: failed\n"
       "stage: fetching\n"
       "stageDisplayName: Fetching the video\n"
       "stageProgress: 0\n"
       "overallProgress: 0\n"
       "automaticAttempt: 1\n"
       "errorCode: SOURCE_UNAVAILABLE\n"
       "errorMessage: The video is private or has been removed.\n"
       "retryable: false\n"
       "updatedAt: 2026-03-04T11:20:09Z\n"},
  };
  for (const Case& row : cases) {
    // Labels a failure with the second and last arguments, for example "rec-7 transcript", so
    // every row needs at least two arguments.
    SCOPED_TRACE(row.args[1] + " " + row.args.back());
    EXPECT_EQ(pardenvale(row.args), (Outcome{0, row.out, ""}));
  }
}

TEST_F(DetailCommand, PrintsOneSectionAsJson) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{"--json", "detail", "rec-7", "--section", "todo"},
       "{\n"
       "  \"todo\": [\n"
       "    {\n"
       "      \"assigneeId\": \"u1\",\n"
       "      \"description\": \"Share with everyone\",\n"
       "      \"done\": true,\n"
       "      \"title\": \"Send notes\"\n"
       "    },\n"
       "    {\n"
       "      \"done\": false,\n"
       "      \"title\": \"Book room\"\n"
       "    }\n"
       "  ],\n"
       "  \"todoAssignees\": [\n"
       "    {\n"
       "      \"assigneeId\": \"u1\",\n"
       "      \"name\": \"Dana\"\n"
       "    }\n"
       "  ],\n"
       "  \"todoRevision\": 3,\n"
       "  \"translatedTodo\": [\n"
       "    {\n"
       "      \"assigneeId\": \"u1\",\n"
       "      \"done\": true,\n"
       "      \"title\": \"Enviar notas\"\n"
       "    }\n"
       "  ]\n"
       "}\n"},
      {{"detail", "rec-standup-live", "--json", "--section", "summary"}, "null\n"},
      {{"detail", "rec-webinar-yt", "--section", "todo", "--json"}, "{}\n"},
      {{"detail", "rec-webinar-yt", "--section", "transcript", "--json"}, "null\n"},
      {{"--json", "detail", "rec-7", "--section", "outline"},
       "{\n"
       "  \"outline\": [\n"
       "    {\n"
       "      \"overview\": \"Date agreed\",\n"
       "      \"start\": 0,\n"
       "      \"theme\": \"Release\"\n"
       "    },\n"
       "    {\n"
       "      \"overview\": \"Approved\",\n"
       "      \"start\": 420,\n"
       "      \"theme\": \"Budget\"\n"
       "    }\n"
       "  ],\n"
       "  \"translatedOutline\": []\n"
       "}\n"},
      {{"--json", "detail", "rec-welcome-sample", "--section", "metadata"},
       "{\n"
       "  \"createdAt\": \"2026-01-15T08:00:00Z\",\n"
       "  \"durationMs\": 95000,\n"
       "  \"originalFilename\": \"welcome.mp3\",\n"
       "  \"recordingId\": \"rec-welcome-sample\",\n"
       "  \"sourceType\": \"system_sample\",\n"
       "  \"speechRate\": 2.50,\n"
       "  \"status\": \"completed\",\n"
       "  \"title\": \"Welcome to Pardenvale: tips \\u0026 tricks \\u003csample\\u003e\",\n"
       "  \"transcriptLanguage\": \"en\",\n"
       "  \"updatedAt\": \"2026-01-15T08:03:30Z\"\n"
       "}\n"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.args[2] + " " + row.args.back());
    EXPECT_EQ(pardenvale(row.args), (Outcome{0, row.out, ""}));
  }
}

TEST_F(DetailCommand, PrintsTheWholeRecordAsJson) {
  // Without --section, the JSON form is one object for the record instead of six headed sections.
  // Progress is nested under its own key, and the missing result is a single null where the text
  // view prints Unavailable. four times.
  EXPECT_EQ(pardenvale({"detail", "rec-webinar-yt", "--json"}),
            (Outcome{0,
                     "{\n"
                     "  \"createdAt\": \"2026-03-11T16:00:00Z\",\n"
                     "  \"originalFilename\": \"Spring release webinar\",\n"
                     "  \"progress\": {\n"
                     "    \"automaticAttempt\": 0,\n"
                     "    \"estimatedRemainingSeconds\": 600,\n"
                     "    \"overallProgress\": 0,\n"
                     "    \"recordingId\": \"rec-webinar-yt\",\n"
                     "    \"recordingStatus\": \"processing\",\n"
                     "    \"stage\": \"queued\",\n"
                     "    \"stageDisplayName\": \"Waiting in queue\",\n"
                     "    \"stageProgress\": 0,\n"
                     "    \"state\": \"queued\",\n"
                     "    \"status\": \"processing\",\n"
                     "    \"updatedAt\": \"2026-03-11T16:00:03Z\"\n"
                     "  },\n"
                     "  \"recordingId\": \"rec-webinar-yt\",\n"
                     "  \"result\": null,\n"
                     "  \"sourceType\": \"youtube\",\n"
                     "  \"sourceUrl\": \"https://video.example.com/watch?v=spring26\",\n"
                     "  \"status\": \"processing\",\n"
                     "  \"title\": \"Product webinar: spring release\",\n"
                     "  \"updatedAt\": \"2026-03-11T16:00:03Z\"\n"
                     "}\n",
                     ""}));
}

// The byte count that the sandbox logged for the last request for `target`.
std::size_t loggedBytes(const std::string& log, const std::string& target) {
  std::istringstream lines(log);
  std::string line;
  std::size_t bytes = 0;
  // The trailing space ends the status field, so the text after the prefix starts with the byte
  // count. For target /a, the line "GET /a 200 512" yields 512.
  std::string prefix = "GET " + target + " 200 ";
  while (std::getline(lines, line)) {
    // Each match overwrites the previous one, so the last request wins, and the result stays 0
    // when no line matches. stoul stops at the first character that is not a digit and throws if
    // no number follows the prefix.
    if (line.starts_with(prefix)) bytes = std::stoul(line.substr(prefix.size()));
  }
  return bytes;
}

TEST_F(DetailCommand, FetchesALongGeneratedRecordingCompressed) {
  Outcome outcome = pardenvale({"detail", "gen-20m", "--include-words", "--section=transcript"});
  // The later checks make sense only for a successful run, so a failure here ends the test.
  ASSERT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.err, "");
  // Shows just the first 100 characters on failure, because the whole transcript would flood the
  // test log.
  ASSERT_TRUE(outcome.out.starts_with("transcript\n[0 ms] ")) << outcome.out.substr(0, 100);
  std::size_t words = 0;
  // Counts word lines by their start: a newline, two spaces and a bracket. Segment lines have no
  // indent and translation lines have no bracket after theirs, so neither is counted. Searching
  // again from at + 1 steps past the match just found.
  for (std::size_t at = outcome.out.find("\n  ["); at != std::string::npos;
       at = outcome.out.find("\n  [", at + 1)) {
    ++words;
  }
  // The floor is 20 * 120 = 2400 word lines. The unsigned suffixes match the type of words and
  // avoid a signed comparison.
  EXPECT_GT(words, 20u * 120u);
  // Must equal the logged request target exactly, including the query that --include-words adds;
  // otherwise loggedBytes finds nothing.
  const std::string target = "/pardenvale/open/v1/recordings/gen-20m?includeWords=true";
  // The sandbox is a separate process and may write its log line after the client has exited, so
  // this waits for the line before parsing it.
  std::size_t sent = loggedBytes(sandbox_->logOnceItHolds("GET " + target + " 200 "), target);
  // A log line that never came gives 0, which would pass the next check as perfect compression, so
  // zero has to be ruled out first.
  EXPECT_GT(sent, 0u);
  // The printed text is the yardstick: if 300,000 bytes were printed, the response must have taken
  // fewer than 100,000 on the wire.
  EXPECT_LT(sent, outcome.out.size() / 3) << "the body did not travel gzip-compressed";
}

TEST_F(DetailCommand, DecodesALargeRecordingWhileTheRestArrives) {
  // Large enough that the body is read ahead on a second thread.
  Outcome outcome = pardenvale({"detail", "gen-200m", "--include-words", "--section=transcript"});
  // Together with the empty standard error below, this shows that the long transfer ended without
  // a reported failure; the count then guards against a transcript cut short.
  ASSERT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.err, "");
  std::size_t words = 0;
  for (std::size_t at = outcome.out.find("\n  ["); at != std::string::npos;
       at = outcome.out.find("\n  [", at + 1)) {
    ++words;
  }
  // The floor is 200 * 120 = 24,000 word lines, ten times that of the compressed-transfer test.
  EXPECT_GT(words, 200u * 120u);
}

TEST_F(DetailCommand, ReportsAnUnknownRecording) {
  // This wording is separate from the "API returned HTTP ..." message used for a bad HTTP status.
  // Nothing may reach standard output, and the exit code is 1.
  EXPECT_EQ(pardenvale({"detail", "gen-0m"}),
            (Outcome{1, "", "pardenvale: API rejected the request: response code is not OK\n"}));
}

}  // namespace
}  // namespace pv::e2e
