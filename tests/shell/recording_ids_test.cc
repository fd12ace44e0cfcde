// Completion of recording ids after status and detail, from the list that the
// client fetches from pardenvale-sandbox.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/fixture.h"
#include "shell_fixture.h"
#include "testing/dead_ends.h"
#include "testing/local_server.h"
#include "testing/temp_directory.h"

namespace pv::shell {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr std::string_view key = "shell-test-key-5c1e";
// The arguments of the first request for the list: the largest page.
constexpr std::string_view firstPage = "--json list --page-size 100 --page 1";

// One record of a sandbox's data set.
struct Record {
  std::string id;
  std::string title;  // as the service holds it
  std::string shown;  // the title as zsh and fish should show it
};

// Ids that need no quoting, one holding a colon (a word break for bash), and
// titles that the client's JSON output escapes.
const std::vector<Record> records = {
    {"rec-alpha", "Weekly sync & <plan>", "Weekly sync & <plan>"},
    {"rec-beta", "Say \"hi\"", "Say \"hi\""},
    {"team:retro", "Retro", "Retro"},
};
const std::vector<Record> otherRecords = {{"rec-other", "Elsewhere", "Elsewhere"}};

// `text` as a JSON string literal: quotes, backslashes and C0 controls
// escaped, everything else as it is.
std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      static constexpr char hex[] = "0123456789abcdef";
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 0xf];
    } else {
      out += c;
    }
  }
  return out + '"';
}

// Writes `data` as record files, the first the most recent, which the list
// shows first.
void writeRecords(const fs::path& directory, const std::vector<Record>& data) {
  for (std::size_t i = 0; i < data.size(); ++i) {
    const Record& record = data[i];
    const int second = 86399 - static_cast<int>(i);
    std::array<char, 32> createdAt{};
    std::snprintf(createdAt.data(), createdAt.size(), "2026-01-28T%02d:%02d:%02dZ", second / 3600,
                  second / 60 % 60, second % 60);
    std::ofstream out(directory / ("record-" + std::to_string(i) + ".json"));
    out << R"({"recordingId": )" << jsonString(record.id) << R"(, "title": )"
        << jsonString(record.title) << R"(, "createdAt": ")" << createdAt.data()
        << R"(", "progress": {"recordingId": )" << jsonString(record.id)
        << R"(, "state": "completed"}, "result": null})";
  }
}

// A pardenvale-sandbox serving `data` to `key`, started with `args` besides.
class DataSandbox {
 public:
  explicit DataSandbox(const std::vector<Record>& data, std::vector<std::string> args = {}) {
    writeRecords(directory_.path(), data);
    args.insert(args.begin(), {"--data", directory_.path().string()});
    sandbox_ = std::make_unique<e2e::Sandbox>(args, key);
  }
  const std::string& url() const { return sandbox_->url(); }

 private:
  pv::testing::TempDirectory directory_{"pardenvale-shell-data"};
  std::unique_ptr<e2e::Sandbox> sandbox_;
};

// A service that answers every request for the list with the same page of
// `data`, saying whether more pages follow.
class ListServer {
 public:
  ListServer(const std::vector<Record>& data, bool hasMore) {
    std::string body = R"({"code":"OK","message":"success","data":{"list":[)";
    for (const Record& record : data) {
      if (body.back() == '}') body += ',';
      body += R"({"recordingId":)" + jsonString(record.id) + R"(,"title":)" +
              jsonString(record.title) + '}';
    }
    body += R"(],"page":1,"pageSize":100,"total":)" + std::to_string(data.size()) +
            R"(,"hasMore":)" + (hasMore ? "true" : "false") + "}}";
    server_.server().Get("/pardenvale/open/v1/recordings",
                         [body](const httplib::Request&, httplib::Response& response) {
                           response.set_content(body, "application/json");
                         });
    server_.start();
  }
  std::string url() const { return server_.baseUrl(); }

 private:
  pv::testing::LocalServer server_;
};

// What `shell` should offer for `data`: every id, with its title where the
// shell shows descriptions.
std::vector<Candidate> offered(Shell shell, const std::vector<Record>& data) {
  std::vector<Candidate> candidates;
  candidates.reserve(data.size());
  for (const Record& record : data) {
    candidates.push_back({record.id, shell == Shell::Bash ? "" : record.shown});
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
        "pardenvale --base-url " + refused + " detail --base-url " + sandbox_->url() + " ",
        // Quotes are the shell's: the client gets the URL without them.
        "pardenvale --base-url \"" + sandbox_->url() + "\" status ",
        "pardenvale --base-url '" + sandbox_->url() + "' detail ",
        "pardenvale status --base-url=\"" + sandbox_->url() + "\" "}) {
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
  EXPECT_THAT(wrapperRuns(), ElementsAre(firstPage)) << shell.screen();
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
              ElementsAre(firstPage, "--base-url=" + other.url() + " " + std::string(firstPage)))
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
  EXPECT_THAT(wrapperRuns(), ElementsAre(firstPage));
}

TEST_P(RecordingIdsTest, OffersTheIdsOfEveryPage) {
  // The built-in odd records are more than the service's default page holds.
  e2e::Sandbox edgeCases({"--edge-cases"}, key);
  std::vector<std::string> edgeIds = {"edge-duplicates", "edge-numbers",  "edge-outline",
                                      "edge-progress",   "edge-segments", "edge-segments-empty",
                                      "edge-texts",      "edge-todo",     "edge-transcript-string"};
  for (int pad = 1; pad <= 12; ++pad) {
    edgeIds.push_back(std::string("edge-pad-") + (pad < 10 ? "0" : "") + std::to_string(pad));
  }
  std::sort(edgeIds.begin(), edgeIds.end());

  // More records than the largest page holds.
  std::vector<Record> many;
  for (int i = 1; i <= 250; ++i) many.push_back({"many-" + std::to_string(1000 + i), "", ""});
  DataSandbox manyPages(many);

  wrapper(home() / "bin");
  ShellSession shell = start({"PARDENVALE_API_KEY=" + std::string(key)});
  EXPECT_THAT(
      wordsOf(shell.candidates("pardenvale --base-url " + edgeCases.url() + " status edge-")),
      ElementsAreArray(edgeIds))
      << shell.screen();
  // The last of the second page and the third page.
  std::vector<Record> last(many.begin() + 199, many.end());
  EXPECT_THAT(shell.candidates("pardenvale --base-url " + manyPages.url() + " detail many-12"),
              ElementsAreArray(offered(GetParam(), last)))
      << shell.screen();
  std::string manyPage = "--base-url=" + manyPages.url() + " --json list --page-size 100 --page ";
  EXPECT_THAT(wrapperRuns(),
              ElementsAre("--base-url=" + edgeCases.url() + " " + std::string(firstPage),
                          manyPage + "1", manyPage + "2", manyPage + "3"));
}

// The tests of what the completions read from the list with awk, run under
// each awk.
class IdsAndTitlesTest : public ShellAwkTest {};

TEST_P(IdsAndTitlesTest, FindsTheAwkItIsGiven) {
  ShellSession shell = start();
  EXPECT_EQ(shell.run("command -v awk"), (home() / "bin/awk").string()) << shell.screen();
}

TEST_P(IdsAndTitlesTest, NeverOffersAnIdTheCommandLineWouldNotTake) {
  // Ids that the command line would take as options, that it refuses, and
  // with control characters; only the last one is an id to offer.
  const std::vector<Record> data = {
      {"--base-url=https://127.0.0.2:9/", "", ""},
      {"-x", "", ""},
      {".", "", ""},
      {"..", "", ""},
      {" \u00a0\u3000", "", ""},
      {"tab\there", "", ""},
      {"del\x7f", "", ""},
      {"next\u0085line", "", ""},
      {"esc\x1b[1m", "", ""},
      {"kept", "Kept", "Kept"},
  };
  ListServer server(data, false);
  ShellSession shell =
      start({"PARDENVALE_API_KEY=" + std::string(key), "PARDENVALE_BASE_URL=" + server.url()});
  EXPECT_THAT(shell.candidates("pardenvale status "),
              ElementsAreArray(offered(GetParam().shell, {data.back()})))
      << shell.screen();
  for (std::string_view typed :
       {"pardenvale status -", "pardenvale detail --", "pardenvale detail ."}) {
    SCOPED_TRACE(typed);
    EXPECT_THAT(idsAmong(shell.candidates(typed), data), IsEmpty()) << shell.screen();
  }
}

TEST_P(IdsAndTitlesTest, InsertsAnIdAsTheCommandLineTakesIt) {
  // Ids that hold what the shell would expand or split at, or take for a
  // user's home directory, backslashes, and one that a file name beginning
  // with "." would be hidden as.
  const std::vector<Record> data = {
      {"~root", "", ""},
      {"has space", "", ""},
      {"it's \"quoted\"", "", ""},
      {"price$5 `date`", "", ""},
      {"semi;colon&amp|pipe", "", ""},
      {"glob*?[a]{b,c}", "", ""},
      {"bang!#hash", "", ""},
      {"edge id/\u00fc+%", "", ""},
      {"a\\b", "", ""},
      {"\\", "", ""},
      {".x", "", ""},
  };
  struct Case {
    std::string typed;  // the start of the id, as typed
    std::string id;
  };
  const std::vector<Case> cases = {
      {"\\~ro", "~root"},
      {"\\~", "~root"},
      {"a", "a\\b"},
      {"\\\\", "\\"},
      {".", ".x"},
      {"has", "has space"},
      {"it", "it's \"quoted\""},
      {"pri", "price$5 `date`"},
      {"semi", "semi;colon&amp|pipe"},
      {"glob", "glob*?[a]{b,c}"},
      {"bang", "bang!#hash"},
      {"edge", "edge id/\u00fc+%"},
      // Within an open quote.
      {"'has s", "has space"},
  };
  DataSandbox sandbox(data);
  ShellSession shell =
      start({"PARDENVALE_API_KEY=" + std::string(key), "PARDENVALE_BASE_URL=" + sandbox.url()});
  const std::string command = "pardenvale status ";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::string line = shell.lineAfterTab(command + c.typed);
    ASSERT_TRUE(line.starts_with(command) && line.ends_with(" ")) << line << "\n" << shell.screen();
    std::string word = line.substr(command.size(), line.size() - command.size() - 1);
    EXPECT_EQ(shell.run("printf '[%s]' " + word), "[" + c.id + "]") << shell.screen();
  }
}

TEST_P(IdsAndTitlesTest, InsertsTheOnlyIdWithNothingTyped) {
  struct Case {
    std::string id;
    std::string typed;  // the start of the id, as typed
  };
  const std::vector<Case> cases = {
      {"~", ""},  {"~", "\\~"}, {"~root", ""}, {"~root", "\\~"},
      {".x", ""}, {"a\\b", ""}, {"\\", ""},
  };
  // A service of its own for each id, so that its list holds that id alone.
  std::vector<std::unique_ptr<ListServer>> servers;
  servers.reserve(cases.size());
  for (const Case& c : cases) {
    servers.push_back(std::make_unique<ListServer>(std::vector<Record>{{c.id, "", ""}}, false));
  }
  ShellSession shell = start({"PARDENVALE_API_KEY=" + std::string(key)});
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.id + " after \"" + c.typed + "\"");
    const std::string command = "pardenvale --base-url " + servers[i]->url() + " status ";
    std::string line = shell.lineAfterTab(command + c.typed);
    if (GetParam().shell == Shell::Fish && c.typed.empty() && (c.id[0] == '~' || c.id[0] == '.')) {
      // fish would insert a leading "~" as it is, which the line takes for a
      // home directory, so it is not offered before an escaped "~" is typed;
      // some fish releases hide what begins with "." until a "." is typed.
      if (c.id[0] == '~' || line == command) {
        EXPECT_EQ(line, command) << shell.screen();
        continue;
      }
    }
    ASSERT_TRUE(line.starts_with(command) && line.ends_with(" ")) << line << "\n" << shell.screen();
    std::string word = line.substr(command.size(), line.size() - command.size() - 1);
    EXPECT_EQ(shell.run("printf '[%s]' " + word), "[" + c.id + "]") << shell.screen();
  }
}

TEST_P(IdsAndTitlesTest, ShowsTitlesAsTheClientShowsTextOnATerminal) {
  // An OSC 52 clipboard write in its 8-bit (C1) and 7-bit (ESC) forms, a CSI,
  // DEL and NEL, a backslash and a tab, and how the client shows each.
  const std::vector<Record> data = {
      {"rec-osc", "copy \u009d52;c;aGk=\u009c or \x1b]52;c;aGk=\x07",
       R"(copy \u009d52;c;aGk=\u009c or \u001b]52;c;aGk=\u0007)"},
      {"rec-csi", "red \u009b31m del \x7f next\u0085line",
       R"(red \u009b31m del \u007f next\u0085line)"},
      {"rec-plain", "back\\slash\tand tab", R"(back\\slash\u0009and tab)"},
  };
  DataSandbox sandbox(data);
  ShellSession shell =
      start({"PARDENVALE_API_KEY=" + std::string(key), "PARDENVALE_BASE_URL=" + sandbox.url()});
  EXPECT_THAT(shell.candidates("pardenvale status rec-"),
              ElementsAreArray(offered(GetParam().shell, data)))
      << shell.screen();
  for (std::string_view control : {"\x1b]52", "\u009d", "\u009b", "\u0085", "\x7f", "\u009c"}) {
    EXPECT_EQ(shell.bytes().find(control), std::string::npos)
        << ::testing::PrintToString(shell.bytes());
  }
}

// Notes whether anything is created in a directory from now on.
class CreationWatch {
 public:
  explicit CreationWatch(const fs::path& directory) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ < 0 || inotify_add_watch(fd_, directory.c_str(), IN_CREATE) < 0) {
      throw std::runtime_error("cannot watch " + directory.string());
    }
  }
  ~CreationWatch() { close(fd_); }
  CreationWatch(const CreationWatch&) = delete;
  CreationWatch& operator=(const CreationWatch&) = delete;

  bool sawCreation() const {
    alignas(inotify_event) std::array<char, 4096> events{};
    return read(fd_, events.data(), events.size()) > 0;
  }

 private:
  int fd_;
};

TEST_P(RecordingIdsTest, KeepsTheListInMemory) {
  // A list longer than a pipe holds, which a here-string would put in a file.
  std::vector<Record> data;
  for (int i = 1; i <= 2000; ++i) data.push_back({"mem-" + std::to_string(1000 + i), "", ""});
  ListServer server(data, false);
  fs::path temporary = home() / "tmp";
  fs::create_directories(temporary);
  ShellSession shell =
      start({"PARDENVALE_API_KEY=" + std::string(key), "PARDENVALE_BASE_URL=" + server.url(),
             "TMPDIR=" + temporary.string()});
  CreationWatch watch(temporary);
  EXPECT_EQ(shell.lineAfterTab("pardenvale status mem-2999"), "pardenvale status mem-2999 ")
      << shell.screen();
  EXPECT_FALSE(watch.sawCreation());
}

TEST_P(RecordingIdsTest, CompletesWithinTheBudgetWhateverTheList) {
  // The same 100,000 recordings on every page, whatever the page size asked
  // for, and more pages after each.
  std::vector<Record> big;
  for (int i = 1; i <= 100000; ++i) {
    big.push_back({"big-" + std::to_string(1000000 + i), "Big", ""});
  }
  ListServer endless(big, true);
  // Three pages that take 0.8 s each: the last comes too late.
  std::vector<Record> many;
  for (int i = 1; i <= 250; ++i) many.push_back({"slow-" + std::to_string(1000 + i), "", ""});
  DataSandbox slowPages(many, {"--latency-ms", "800"});
  struct Case {
    std::string url;
    std::string typed;
  };
  const std::vector<Case> cases = {
      {endless.url(), "big-1000500"},
      {slowPages.url(), "slow-1001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    ShellSession shell =
        start({"PARDENVALE_API_KEY=" + std::string(key), "PARDENVALE_BASE_URL=" + c.url});
    auto start = std::chrono::steady_clock::now();
    std::vector<std::string> words = wordsOf(shell.candidates("pardenvale status " + c.typed));
    auto took = std::chrono::steady_clock::now() - start;
    // The budget, and a second for the shell's own work on what came in time
    // and for a busy machine.
    EXPECT_LT(took, std::chrono::seconds(3)) << shell.screen();
    EXPECT_THAT(words, ElementsAre(c.typed)) << shell.screen();
    EXPECT_THAT(wordsOf(shell.candidates("pardenvale li")), ElementsAre("list")) << shell.screen();
  }
}

INSTANTIATE_TEST_SUITE_P(Shells, RecordingIdsTest,
                         ::testing::Values(Shell::Bash, Shell::Zsh, Shell::Fish), shellName);
INSTANTIATE_TEST_SUITE_P(ShellsAndAwks, IdsAndTitlesTest,
                         ::testing::ValuesIn(everyShellWithEveryAwk()), shellAndAwkName);

}  // namespace
}  // namespace pv::shell
