// Standard output on a real pseudo-terminal: text from the service must not be
// able to drive the terminal (retitle the window, erase lines, paint a fake
// message), while pipes and files keep receiving the exact bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "fixture.h"
#include "testing/child_process.h"
#include "testing/raw_server.h"
#include "testing/suite_start.h"
#include "testing/temp_directory.h"

namespace pv::process {
namespace {

using testing::Pipe;
using testing::readToEnd;
// A key whose middle is U+0085, a C1 control: escaping the output before it is
// redacted would split it, and what is left of it would show.
constexpr std::string_view ttyKey =
    "tty-k\xc2\x85"
    "ey";

// A record whose texts carry what a terminal acts on: an OSC that retitles the
// window, a CSI that erases the line, a carriage return, the one-character CSI
// U+009B, DEL and BEL; a backslash, which the escaped form must tell apart; and
// the key itself.
constexpr const char* hostileRecord = R"({
  "recordingId": "tty",
  "title": "Weekly \u001b]0;owned\u0007sync\u001b[2K\r\u009b31mFAKE\u007f \\ end",
  "status": "completed",
  "sourceType": "direct",
  "originalFilename": "tty-k\u0085ey.m4a",
  "progress": {"recordingId": "tty", "state": "completed", "errorMessage": "\u001b[31mred\u001b[0m"},
  "result": null
})";

// Both sides of a pseudo-terminal that passes bytes through unchanged, so what
// the program wrote can be compared byte for byte.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
      throw std::runtime_error("could not open a pseudo-terminal");
    }
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    termios settings{};
    tcgetattr(slave_, &settings);
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // no line feed to CR LF
    tcsetattr(slave_, TCSANOW, &settings);
  }
  ~PseudoTerminal() {
    closeSlave();
    close(master_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  int master() const { return master_; }
  int slave() const { return slave_; }
  void closeSlave() {
    if (slave_ >= 0) close(slave_);
    slave_ = -1;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

// Runs pardenvale with `args` in `environment`, its standard output on a
// pseudo-terminal.
e2e::Outcome onPseudoTerminal(const std::vector<std::string>& args,
                              const std::vector<std::string>& environment) {
  PseudoTerminal terminal;
  Pipe err;
  testing::Child program =
      e2e::startPardenvale(args, environment, terminal.slave(), err.writeEnd());
  terminal.closeSlave();
  err.closeWriteEnd();
  e2e::Outcome outcome;
  outcome.out = readToEnd(terminal.master());
  outcome.err = readToEnd(err.readEnd());
  outcome.exitCode = program.wait().exitCode;
  return outcome;
}

class Terminal : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    start_.run([] {
      directory_ = std::make_unique<pv::testing::TempDirectory>("pardenvale-tty");
      std::ofstream(directory_->path() / "tty.json") << hostileRecord;
      sandbox_ = std::make_unique<e2e::Sandbox>(
          std::vector<std::string>{"--data", directory_->path().string()}, ttyKey);
    });
  }
  void SetUp() override { start_.check(); }
  static void TearDownTestSuite() {
    sandbox_.reset();
    directory_.reset();
  }

  static std::vector<std::string> environment() {
    return e2e::clientEnvironment(sandbox_->url(), ttyKey);
  }

  // Runs pardenvale with its standard output on a pseudo-terminal.
  static e2e::Outcome onTerminal(const std::vector<std::string>& args) {
    return onPseudoTerminal(args, environment());
  }

  static inline std::unique_ptr<pv::testing::TempDirectory> directory_;
  static inline std::unique_ptr<e2e::Sandbox> sandbox_;
  static inline pv::testing::SuiteStart start_;
};

TEST_F(Terminal, ShowsControlCharactersEscapedAndRedactsFirst) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string onTerminal;
    std::string onPipe;
  };
  const Case cases[] = {
      {"text",
       {"detail", "tty", "--section", "metadata"},
       "metadata\n"
       "recordingId: tty\n"
       "title: Weekly \\u001b]0;owned\\u0007sync\\u001b[2K\\u000d\\u009b31mFAKE\\u007f \\\\ end\n"
       "status: completed\n"
       "sourceType: direct\n"
       "originalFilename: [REDACTED].m4a\n",
       "metadata\n"
       "recordingId: tty\n"
       "title: Weekly \x1b]0;owned\async\x1b[2K\r\xc2\x9b"
       "31mFAKE\x7f \\ end\n"
       "status: completed\n"
       "sourceType: direct\n"
       "originalFilename: [REDACTED].m4a\n"},
      {"status text",
       {"status", "tty"},
       "recordingId: tty\nstate: completed\nerrorMessage: \\u001b[31mred\\u001b[0m\n",
       "recordingId: tty\nstate: completed\nerrorMessage: \x1b[31mred\x1b[0m\n"},
      {"JSON",
       {"--json", "detail", "tty", "--section", "metadata"},
       "{\n"
       "  \"originalFilename\": \"[REDACTED].m4a\",\n"
       "  \"recordingId\": \"tty\",\n"
       "  \"sourceType\": \"direct\",\n"
       "  \"status\": \"completed\",\n"
       "  \"title\": \"Weekly \\u001b]0;owned\\u0007sync\\u001b[2K\\r\\u009b31mFAKE\\u007f \\\\ "
       "end\"\n"
       "}\n",
       "{\n"
       "  \"originalFilename\": \"[REDACTED].m4a\",\n"
       "  \"recordingId\": \"tty\",\n"
       "  \"sourceType\": \"direct\",\n"
       "  \"status\": \"completed\",\n"
       "  \"title\": \"Weekly \\u001b]0;owned\\u0007sync\\u001b[2K\\r\xc2\x9b"
       "31mFAKE\x7f \\\\ end\"\n"
       "}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(onTerminal(c.args), (e2e::Outcome{0, c.onTerminal, ""}));
    EXPECT_EQ(e2e::runPardenvale(c.args, environment()), (e2e::Outcome{0, c.onPipe, ""}));
  }
}

// Runs pardenvale with `args` and `key` against `baseUrl`, its standard output
// on a pseudo-terminal when `terminal` is set and on a pipe otherwise.
e2e::Outcome runWith(const std::vector<std::string>& args, const std::string& baseUrl,
                     const std::string& key, bool terminal) {
  std::vector<std::string> environment = e2e::clientEnvironment(baseUrl, key);
  if (terminal) return onPseudoTerminal(args, environment);
  return e2e::runPardenvale(args, environment);
}

// A service that sends, where the key was, a text whose escaped form on the
// way out spells the key: each escape that the output adds is searched too.
TEST(TerminalRedaction, NoEscapeThatTheOutputAddsSpellsTheKey) {
  struct Case {
    std::string name;
    std::string key;
    std::string sent;  // the errorMessage member as JSON text
    bool json;
    bool terminal;
    std::string shown;  // the errorMessage line or member as written
  };
  const Case cases[] = {
      {"ESC, text on a terminal", R"(sk-\u001b-live-42)", R"("sk-\u001b-live-42")", false, true,
       "errorMessage: [REDACTED]\n"},
      {"one backslash for two, text on a terminal", R"(sk-\\-live-42)", R"("sk-\\-live-42")", false,
       true, "errorMessage: [REDACTED]\n"},
      {"DEL, JSON on a terminal", R"(sk-\u007f-live-42)", R"("sk-\u007f-live-42")", true, true,
       R"(  "errorMessage": "[REDACTED]",)"},
      {"U+0085, JSON on a terminal", R"(sk-\u0085-live-42)", R"("sk-\u0085-live-42")", true, true,
       R"(  "errorMessage": "[REDACTED]",)"},
      {"less-than, JSON through a pipe", R"(sk-\u003c-live-42)", R"("sk-<-live-42")", true, false,
       R"(  "errorMessage": "[REDACTED]",)"},
      {"a key spelled from inside an escape, JSON through a pipe", R"(u001b-live-42)",
       R"("\u001b-live-42")", true, false, R"(  "errorMessage": "[REDACTED]",)"},
      {"the key itself, JSON through a pipe", R"(sk-"-live-42)", R"("sk-\"-live-42")", true, false,
       R"(  "errorMessage": "[REDACTED]",)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string body = R"({"code":"OK","data":{"recordingId":"r1","state":"done",)"
                             R"("errorMessage":)" +
                             c.sent + "}}";
    const std::string response =
        "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    pv::testing::RawServer server(
        [&](const pv::testing::RawRequest&, pv::testing::RawConnection& connection) {
          connection.send(response);
        });
    std::vector<std::string> args = {"status", "r1"};
    if (c.json) args.insert(args.begin(), "--json");
    e2e::Outcome outcome = runWith(args, server.baseUrl(), c.key, c.terminal);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_NE(outcome.out.find(c.shown), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.find(c.key), std::string::npos) << outcome.out;
  }
}

}  // namespace
}  // namespace pv::process
