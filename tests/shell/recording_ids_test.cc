// Completion of recording ids after status and detail, from the list that the
// client fetches from pardenvale-sandbox.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/fixture.h"
#include "shell_fixture.h"
#include "testing/dead_ends.h"
#include "testing/temp_directory.h"

namespace pv::shell {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr std::string_view key = "shell-test-key-5c1e";

// One record of a sandbox's data set.
struct Record {
  std::string id;
  std::string titleJson;  // the title as a JSON string literal
  std::string title;      // the title as zsh and fish should show it
};

// Ids that need no quoting, one holding a colon (a word break for bash), and
// titles that the client's JSON output escapes. The last id would need
// quoting, so it is never offered.
const std::vector<Record> records = {
    {"rec-alpha", R"("Weekly sync & <plan>")", "Weekly sync & <plan>"},
    {"rec-beta", R"("Say \"hi\"")", "Say \"hi\""},
    {"team:retro", R"("Retro")", "Retro"},
    {"has space", R"("Left out")", "Left out"},
};
const std::vector<Record> otherRecords = {{"rec-other", R"("Elsewhere")", "Elsewhere"}};

void writeRecords(const fs::path& directory, const std::vector<Record>& data) {
  int day = 28;
  for (const Record& record : data) {
    std::ofstream out(directory / ("record-" + std::to_string(day) + ".json"));
    out << R"({"recordingId": ")" << record.id << R"(", "title": )" << record.titleJson
        << R"(, "createdAt": "2026-01-)" << day-- << R"(T09:00:00Z", "progress": {"recordingId": ")"
        << record.id << R"(", "state": "completed"}, "result": null})";
  }
}

// A pardenvale-sandbox serving `data` to `key`.
class DataSandbox {
 public:
  explicit DataSandbox(const std::vector<Record>& data) {
    writeRecords(directory_.path(), data);
    sandbox_ = std::make_unique<e2e::Sandbox>(
        std::vector<std::string>{"--data", directory_.path().string()}, key);
  }
  const std::string& url() const { return sandbox_->url(); }

 private:
  pv::testing::TempDirectory directory_{"pardenvale-shell-data"};
  std::unique_ptr<e2e::Sandbox> sandbox_;
};

// What `shell` should offer for `data`: the ids that need no quoting, with
// their titles where the shell shows descriptions.
std::vector<Candidate> offered(Shell shell, const std::vector<Record>& data) {
  std::vector<Candidate> candidates;
  for (const Record& record : data) {
    if (record.id.find(' ') != std::string::npos) continue;
    candidates.push_back({record.id, shell == Shell::Bash ? "" : record.title});
  }
  std::sort(candidates.begin(), candidates.end());
  return candidates;
}

// The candidates among `candidates` that are ids of `data`.
std::vector<std::string> idsAmong(const std::vector<Candidate>& candidates,
                                  const std::vector<Record>& data) {
  std::vector<std::string> ids;
  for (const Candidate& candidate : candidates) {
    for (const Record& record : data) {
      if (candidate.word == record.id) ids.push_back(candidate.word);
    }
  }
  return ids;
}

class RecordingIdsTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    sandbox_ = std::make_unique<DataSandbox>(records);
  }

  // The client's environment with the key and the sandbox's base URL.
  std::vector<std::string> withKey() const {
    return {"PARDENVALE_API_KEY=" + std::string(key), "PARDENVALE_BASE_URL=" + sandbox_->url()};
  }

  // A pardenvale in `directory` that notes its arguments, one run a line,
  // before it runs the client. In ~/bin it comes first on PATH.
  std::string wrapper(const fs::path& directory) {
    fs::path path = directory / "pardenvale";
    fs::create_directories(directory);
    std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$*\" >>" << runsFile().string() << "\nexec "
                        << (clientPrefix(home()) / "bin/pardenvale").string() << " \"$@\"\n";
    fs::permissions(path, fs::perms::owner_all);
    return path.string();
  }
  // The argument lists of the wrapper's runs so far.
  std::vector<std::string> wrapperRuns() const {
    std::vector<std::string> runs;
    std::ifstream in(runsFile());
    for (std::string line; std::getline(in, line);) runs.push_back(line);
    return runs;
  }

  std::unique_ptr<DataSandbox> sandbox_;

 private:
  fs::path runsFile() const { return home() / "runs"; }
};

TEST_P(RecordingIdsTest, OffersTheIdsOfTheListAfterStatusAndDetail) {
  ShellSession shell = start(withKey());
  for (std::string_view typed : {"pardenvale status ", "pardenvale --json detail ",
                                 "pardenvale detail --section todo ", "pardenvale status rec-"}) {
    SCOPED_TRACE(typed);
    std::vector<Candidate> expected = offered(GetParam(), records);
    if (typed.ends_with("rec-")) std::erase_if(expected, [](auto& c) { return c.word[0] != 'r'; });
    EXPECT_THAT(shell.candidates(typed), ElementsAreArray(expected)) << shell.screen();
  }
}

TEST_P(RecordingIdsTest, TabCompletesAnId) {
  ShellSession shell = start(withKey());
  EXPECT_EQ(shell.lineAfterTab("pardenvale status rec-a"), "pardenvale status rec-alpha ")
      << shell.screen();
  EXPECT_EQ(shell.lineAfterTab("pardenvale detail team:r"), "pardenvale detail team:retro ")
      << shell.screen();
}

TEST_P(RecordingIdsTest, OffersNoIdWhereNoneBelongs) {
  ShellSession shell = start(withKey());
  for (std::string_view typed : {"pardenvale status rec-alpha ", "pardenvale list ", "pardenvale ",
                                 "pardenvale detail --section ", "pardenvale status --base-url ",
                                 "pardenvale detail rec-alpha --section "}) {
    SCOPED_TRACE(typed);
    EXPECT_THAT(idsAmong(shell.candidates(typed), records), IsEmpty()) << shell.screen();
  }
}

TEST_P(RecordingIdsTest, AsksTheBaseUrlOfTheCommandLine) {
  // The environment names a port that refuses connections, so only the
  // command line's base URL can give ids.
  pv::testing::ClosedPort closed;
  std::string refused = "http://127.0.0.1:" + std::to_string(closed.port());
  for (const std::string& typed :
       {"pardenvale --base-url " + sandbox_->url() + " status ",
        "pardenvale status --base-url=" + sandbox_->url() + " ",
        "pardenvale --base-url " + refused + " detail --base-url " + sandbox_->url() + " "}) {
    SCOPED_TRACE(typed);
    ShellSession shell =
        start({"PARDENVALE_API_KEY=" + std::string(key), "PARDENVALE_BASE_URL=" + refused});
    EXPECT_THAT(shell.candidates(typed), ElementsAreArray(offered(GetParam(), records)))
        << shell.screen();
  }
}

TEST_P(RecordingIdsTest, AsksNothingWithoutAKeyInTheEnvironment) {
  wrapper(home() / "bin");
  for (const std::vector<std::string>& environment :
       {std::vector<std::string>{"PARDENVALE_BASE_URL=" + sandbox_->url()},
        std::vector<std::string>{"PARDENVALE_BASE_URL=" + sandbox_->url(),
                                 "PARDENVALE_API_KEY="}}) {
    ShellSession shell = start(environment);
    EXPECT_THAT(idsAmong(shell.candidates("pardenvale status "), records), IsEmpty())
        << shell.screen();
    EXPECT_THAT(idsAmong(shell.candidates("pardenvale --api-key " + std::string(key) + " status "),
                         records),
                IsEmpty())
        << shell.screen();
  }
  EXPECT_THAT(wrapperRuns(), IsEmpty());
}

TEST_P(RecordingIdsTest, OffersNothingAndSaysNothingWhenTheListFails) {
  pv::testing::ClosedPort closed;
  pv::testing::SilentPort silent;
  struct Case {
    std::string name;
    std::vector<std::string> environment;
  };
  const std::vector<Case> cases = {
      {"wrong key", {"PARDENVALE_API_KEY=wrong-key", "PARDENVALE_BASE_URL=" + sandbox_->url()}},
      {"refused",
       {"PARDENVALE_API_KEY=" + std::string(key),
        "PARDENVALE_BASE_URL=http://127.0.0.1:" + std::to_string(closed.port())}},
      // Only the time limit of the completion ends this one.
      {"no answer",
       {"PARDENVALE_API_KEY=" + std::string(key),
        "PARDENVALE_BASE_URL=http://127.0.0.1:" + std::to_string(silent.port())}},
      {"not a base URL", {"PARDENVALE_API_KEY=" + std::string(key), "PARDENVALE_BASE_URL=nowhere"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShellSession shell = start(c.environment);
    EXPECT_THAT(shell.candidates("pardenvale status "), IsEmpty()) << shell.screen();
    EXPECT_EQ(shell.lineAfterTab("pardenvale detail rec-a"), "pardenvale detail rec-a")
        << shell.screen();
    // The shell goes on completing.
    EXPECT_THAT(wordsOf(shell.candidates("pardenvale li")), ElementsAre("list")) << shell.screen();
    EXPECT_EQ(shell.screen().find("pardenvale:"), std::string::npos) << shell.screen();
  }
}

// The key reaches the client through the environment alone: the ids come, and
// the one run had no key among its arguments.
TEST_P(RecordingIdsTest, AsksOnceForRepeatedCompletionsWithoutTheKeyInArguments) {
  wrapper(home() / "bin");
  ShellSession shell = start(withKey());
  EXPECT_THAT(shell.candidates("pardenvale status "),
              ElementsAreArray(offered(GetParam(), records)));
  EXPECT_THAT(shell.candidates("pardenvale detail "),
              ElementsAreArray(offered(GetParam(), records)));
  EXPECT_EQ(shell.lineAfterTab("pardenvale status rec-b"), "pardenvale status rec-beta ");
  EXPECT_THAT(wrapperRuns(), ElementsAre("--json list")) << shell.screen();
}

TEST_P(RecordingIdsTest, AsksAgainForAnotherBaseUrl) {
  DataSandbox other(otherRecords);
  wrapper(home() / "bin");
  ShellSession shell = start(withKey());
  EXPECT_THAT(shell.candidates("pardenvale status "),
              ElementsAreArray(offered(GetParam(), records)));
  EXPECT_THAT(shell.candidates("pardenvale --base-url " + other.url() + " status "),
              ElementsAreArray(offered(GetParam(), otherRecords)));
  EXPECT_THAT(wrapperRuns(),
              ElementsAre("--json list", "--base-url=" + other.url() + " --json list"))
      << shell.screen();
}

TEST_P(RecordingIdsTest, AsksTheProgramTypedAsAPath) {
  std::string program = wrapper(home() / "elsewhere");
  ShellSession shell = start(withKey());
  // bash-completion loads a completion by the command's name, and bash only
  // finds it for a path once it is loaded.
  EXPECT_THAT(wordsOf(shell.candidates("pardenvale li")), ElementsAre("list")) << shell.screen();
  EXPECT_THAT(shell.candidates(program + " status "),
              ElementsAreArray(offered(GetParam(), records)))
      << shell.screen();
  EXPECT_THAT(wrapperRuns(), ElementsAre("--json list"));
}

INSTANTIATE_TEST_SUITE_P(Shells, RecordingIdsTest,
                         ::testing::Values(Shell::Bash, Shell::Zsh, Shell::Fish), shellName);

}  // namespace
}  // namespace pv::shell
