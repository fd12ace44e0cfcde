// examples/export-transcripts.sh: one file per completed recording, named so
// that no recording id can reach outside the target directory or pass for an
// option.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "fixture.h"
#include "recipe_bench.h"

namespace pv::recipes {
namespace {

using e2e::Sandbox;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr std::string_view script = "export-transcripts.sh";
namespace fs = std::filesystem;

// Every path below `root`, relative to it.
std::set<std::string> treeOf(const fs::path& root) {
  // fs::relative resolves symbolic links on both sides, so a link still standing in the tree would
  // be listed under its destination, not its own name. Directories are listed as well as files,
  // and a root that does not exist makes the iterator throw.
  std::set<std::string> paths;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    paths.insert(fs::relative(entry.path(), root).string());
  }
  return paths;
}

// What pardenvale prints for the transcript of `id`, with --json when `json`.
std::string transcriptOf(const Sandbox& sandbox, const std::string& id, bool json) {
  std::vector<std::string> args = {"detail", id, "--section", "transcript"};
  if (json) args.emplace_back("--json");
  // The reference text comes from the client itself, so comparisons with it test how the script
  // names and stores a transcript, not how one is worded.
  e2e::Outcome outcome = e2e::runPardenvale(args, e2e::clientEnvironment(sandbox.url()));
  // An ASSERT macro would not compile here, because it returns without a value.
  EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
  return outcome.out;
}

// The completed recordings of the built-in set (status completed or success).
const std::vector<std::string> completedIds = {"rec-7", "rec-budget-q3", "rec-retro-live",
                                               "rec-welcome-sample"};

TEST(ExportTranscripts, SavesEveryCompletedRecordingsTranscript) {
  for (bool json : {false, true}) {
    SCOPED_TRACE(json ? "JSON" : "text");
    std::string suffix = json ? ".json" : ".txt";
    // Each format gets its own scratch directory; otherwise the .txt files of the first pass would
    // show up in the exact tree comparison of the second.
    Sandbox sandbox;
    RecipeBench bench(sandbox.url());
    fs::path target = bench.scratch() / "transcripts";
    // An earlier export is replaced, and a link planted in its place is
    // replaced rather than followed.
    fs::create_directory(target);
    std::ofstream(target / ("rec-7" + suffix)) << "stale";
    std::ofstream(bench.scratch() / "elsewhere") << "untouched";
    fs::create_symlink(bench.scratch() / "elsewhere", target / ("rec-budget-q3" + suffix));

    std::vector<std::string> args = {target.string()};
    // The option goes in front of the directory, giving {"-j", target}.
    if (json) args.insert(args.begin(), "-j");
    Outcome outcome = bench.run(script, args);
    EXPECT_EQ(outcome, (Outcome{0, "", ""}));

    // These two are there before the script runs: the file the link points to and the target
    // directory. With the four transcripts the tree must hold exactly six entries.
    std::set<std::string> expected = {"elsewhere", "transcripts"};
    for (const std::string& id : completedIds) {
      expected.insert(std::string("transcripts/").append(id).append(suffix));
    }
    EXPECT_EQ(treeOf(bench.scratch()), expected);
    for (const std::string& id : completedIds) {
      SCOPED_TRACE(id);
      fs::path file = target / (id + suffix);
      // symlink_status looks at the entry itself; plain status would follow a link to a regular
      // file and pass.
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
      EXPECT_EQ(contentOf(file), transcriptOf(sandbox, id, json));
    }
    EXPECT_EQ(contentOf(bench.scratch() / "elsewhere"), "untouched");
  }
}

// Recordings of a data set whose ids are made to do harm.
struct HostileRecording {
  // Pasted into the JSON unchanged, so it carries its own quotes and escapes; the next field holds
  // the same id decoded.
  std::string jsonId;  // the id as written in the data file
  std::string id;
  std::string file;  // the file it is saved in; empty when it is not saved
};

// A leading dot is encoded but later dots stay, so "../../escape" becomes
// "%2E.%2F..%2Fescape.txt". The percent sign is encoded too, which keeps the id "%2F" ("%252F")
// apart from a slash ("%2F"). The letter ü gives two escapes, one for each UTF-8 byte.
const HostileRecording hostile[] = {
    {R"("a/b c")", "a/b c", "a%2Fb%20c.txt"},
    {R"("../../escape")", "../../escape", "%2E.%2F..%2Fescape.txt"},
    {R"("/tmp/absolute")", "/tmp/absolute", "%2Ftmp%2Fabsolute.txt"},
    {R"(".hidden")", ".hidden", "%2Ehidden.txt"},
    {R"("line\nbreak")", "line\nbreak", "line%0Abreak.txt"},
    {R"("ü 'q' $(touch pwned) *")", "ü 'q' $(touch pwned) *",
     "%C3%BC%20%27q%27%20%24%28touch%20pwned%29%20%2A.txt"},
    {R"("%2F")", "%2F", "%252F.txt"},
    {R"("-rf")", "-rf", ""},
    {R"("--base-url=http://192.0.2.10")", "--base-url=http://192.0.2.10", ""},
    {R"(".")", ".", ""},
};

// A data set of the hostile recordings, each completed with a transcript,
// and one failed recording.
void writeHostileData(const fs::path& directory) {
  int number = 0;
  for (const HostileRecording& recording : hostile) {
    // The increment is sequenced before the later insertion of number, so record-1.json says "Said
    // in 1". The differing texts reveal a transcript saved under another recording's name.
    std::ofstream(directory / ("record-" + std::to_string(++number) + ".json"))
        << R"({"recordingId": )" << recording.jsonId << R"(, "status": "completed",
              "progress": {"recordingId": )"
        << recording.jsonId << R"(, "state": "completed"}, "result": null,
              "transcript": {"segments": [{"startMs": 0, "speakerName": "Ana",
                                           "content": "Said in )"
        << number << R"("}]}})";
  }
  // No file is expected for this id, so exporting a recording that is not completed breaks the
  // tree comparison.
  std::ofstream(directory / "failed.json") << R"({"recordingId": "not-done", "status": "failed",
      "progress": {"recordingId": "not-done", "state": "failed"}, "result": null})";
}

TEST(ExportTranscripts, KeepsEveryIdInsideTheTargetDirectory) {
  pv::testing::TempDirectory data("pardenvale-recipe-data");
  writeHostileData(data.path());
  Sandbox sandbox({"--data", data.path().string()});
  RecipeBench bench(sandbox.url());
  // None of these directories exists yet, so the script has to create the whole path. The depth
  // also keeps a stray write visible: "../../escape" taken literally from here would land in "a",
  // still inside the scratch directory that is compared.
  fs::path target = bench.scratch() / "a" / "b" / "out";
  Outcome outcome = bench.run(script, {target.string()});
  // Three of the ten ids cannot be saved, which makes the run fail although the other seven files
  // are written.
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_THAT(
      outcome.err,
      HasSubstr("export-transcripts.sh: skipped \"-rf\": not an id that can be asked for\n"));
  EXPECT_THAT(outcome.err, HasSubstr("export-transcripts.sh: skipped "
                                     "\"--base-url=http://192.0.2.10\": not an id that can be "
                                     "asked for\n"));
  // Unlike the ids that start with a hyphen, "." does reach the client, which rejects it; the
  // script then adds its own line.
  EXPECT_THAT(outcome.err, HasSubstr("pardenvale: invalid recordingId\n"));
  EXPECT_THAT(outcome.err,
              HasSubstr("export-transcripts.sh: could not save the transcript of \".\"\n"));

  std::set<std::string> expected = {"a", "a/b", "a/b/out"};
  for (const HostileRecording& recording : hostile) {
    if (!recording.file.empty()) expected.insert("a/b/out/" + recording.file);
  }
  EXPECT_EQ(treeOf(bench.scratch()), expected);
  for (const HostileRecording& recording : hostile) {
    if (recording.file.empty()) continue;
    SCOPED_TRACE(recording.id);
    EXPECT_EQ(contentOf(target / recording.file), transcriptOf(sandbox, recording.id, false));
  }
  for (const std::vector<std::string>& run : bench.clientRuns()) {
    // Runs that do not start with the detail command, such as those for the list, carry no id to
    // check.
    if (run.front() != "detail") continue;
    EXPECT_FALSE(run[1].starts_with("-")) << "an id went to the client as an option";
  }
}

TEST(ExportTranscripts, ReportsATranscriptThatCouldNotBeFetched) {
  // The two list requests pass, and the second of the four transcripts fails.
  Sandbox sandbox({"--fail-every", "4"});
  RecipeBench bench(sandbox.url());
  fs::path target = bench.scratch() / "out";
  Outcome outcome = bench.run(script, {target.string()});
  EXPECT_EQ(outcome.exitCode, 1);
  // The client's message must come directly before the script's. The id is left open after the
  // quote, so the test does not depend on the order of the list.
  EXPECT_THAT(outcome.err,
              HasSubstr("pardenvale: API returned HTTP 503 (Service Unavailable); expected HTTP "
                        "200\nexport-transcripts.sh: could not save the transcript of \""));
  std::set<std::string> saved = treeOf(target);
  // Requests 3 to 6 fetch the transcripts and only the fourth is a multiple of four, so three
  // succeed. This also shows that the script carries on after a failure.
  EXPECT_EQ(saved.size(), 3u);
  for (const std::string& file : saved) {
    EXPECT_TRUE(file.ends_with(".txt")) << file << " is left over";
  }
}

TEST(ExportTranscripts, WritesNothingWhenTheListFails) {
  Sandbox sandbox({"--fail-every", "1"});
  RecipeBench bench(sandbox.url());
  fs::path target = bench.scratch() / "out";
  EXPECT_EQ(
      bench.run(script, {target.string()}),
      (Outcome{1, "",
               "pardenvale: API returned HTTP 503 (Service Unavailable); expected HTTP 200\n"}));
  // The target directory must not be created until the list has been fetched.
  EXPECT_FALSE(fs::exists(target));
}

TEST(ExportTranscripts, RefusesAMalformedCommandLine) {
  Sandbox sandbox;
  // In order: no directory, one argument too many, an unknown option, and an empty directory name.
  const std::vector<std::string> refused[] = {{}, {"a", "b"}, {"-x", "a"}, {""}};
  for (const std::vector<std::string>& args : refused) {
    // The first case has no arguments, so args.front() could not serve as the label.
    SCOPED_TRACE(::testing::PrintToString(args));
    // A new bench for each case keeps the check for client runs below limited to this command
    // line.
    RecipeBench bench(sandbox.url());
    Outcome outcome = bench.run(script, args);
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_THAT(outcome.err, HasSubstr("usage: export-transcripts.sh "));
    EXPECT_THAT(bench.clientRuns(), IsEmpty());
  }
}

}  // namespace
}  // namespace pv::recipes
