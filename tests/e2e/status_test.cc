/*
 * Runs the status command on sandbox recordings and compares exit code, standard output and
 * standard error as one Outcome. The cases cover a failed recording, a running one, JSON output
 * and unknown ids. Since whole texts are compared, a field that is added, dropped or moved fails
 * the test.
 */
#include <gtest/gtest.h>

#include "fixture.h"

namespace pv::e2e {
namespace {

using StatusCommand = SandboxTest;

// The zero in stageProgress must be printed: zero is a value, not an absent field. The running
// recording in the next test has no error or retry lines, because its text shows none for them.
TEST_F(StatusCommand, PrintsEveryProgressFieldOfAFailedRecording) {
  EXPECT_EQ(pardenvale({"status", "rec-interview-raw"}),
            (Outcome{0,
                     "recordingId: rec-interview-raw\n"
                     "recordingStatus: failed\n"
                     "state: failed\n"
                     "status: failed\n"
                     "stage: decoding\n"
                     "stageDisplayName: Decoding audio\n"
                     "stageProgress: 0\n"
                     "overallProgress: 5\n"
                     "automaticAttempt: 3\n"
                     "errorCode: AUDIO_DECODE_FAILED\n"
                     "errorMessage: The audio stream could not be decoded.\n"
                     "retryable: true\n"
                     "retryAvailableUntil: 2026-03-17T10:04:00Z\n"
                     "updatedAt: 2026-03-10T10:04:00Z\n",
                     ""}));
}

// The trailing zero in 42.50 is the point: a number parsed to a double and printed again would
// normally come out as 42.5.
TEST_F(StatusCommand, KeepsNumbersAsTheServiceWroteThem) {
  EXPECT_EQ(pardenvale({"status", "rec-standup-live"}),
            (Outcome{0,
                     "recordingId: rec-standup-live\n"
                     "recordingStatus: processing\n"
                     "state: running\n"
                     "status: processing\n"
                     "stage: transcribing\n"
                     "stageDisplayName: Transcribing audio\n"
                     "stageProgress: 42.50\n"
                     "overallProgress: 35\n"
                     "estimatedRemainingSeconds: 95\n"
                     "automaticAttempt: 1\n"
                     "updatedAt: 2026-03-12T09:44:05Z\n",
                     ""}));
}

// JSON members are expected in name order, unlike the text view, which begins with recordingId.
// The option also has to work after the id.
TEST_F(StatusCommand, PrintsTheDocumentAsJson) {
  EXPECT_EQ(pardenvale({"status", "rec-7", "--json"}), (Outcome{0,
                                                                "{\n"
                                                                "  \"overallProgress\": 100,\n"
                                                                "  \"recordingId\": \"rec-7\",\n"
                                                                "  \"retryable\": false,\n"
                                                                "  \"stage\": \"done\",\n"
                                                                "  \"state\": \"completed\"\n"
                                                                "}\n",
                                                                ""}));
}

// "REC-7" differs from the existing rec-7 only in case, so ids must match exactly. "a/b c" holds a
// slash and a space, which cannot stand unescaped within one URL path segment.
TEST_F(StatusCommand, ReportsAnUnknownRecording) {
  for (const char* id : {"nope", "REC-7", "a/b c"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(pardenvale({"status", id}),
              (Outcome{1, "", "pardenvale: API rejected the request: response code is not OK\n"}));
  }
}

}  // namespace
}  // namespace pv::e2e
