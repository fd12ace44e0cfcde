// A reader that has gone away: the program must report a failed write through
// its exit code and messages, never be ended by SIGPIPE.
#include <gtest/gtest.h>

#include "fixture.h"
#include "testing/child_process.h"

namespace pv::process {
namespace {

using testing::Ending;
using testing::exited;
using testing::Pipe;
using testing::readToEnd;
const std::string writeFailure = "pardenvale: could not write output\n";
const std::string usageError =
    "pardenvale: expected a command: list, status, or detail\n"
    "Run pardenvale --help for usage.\n";
const std::string rec7Status =
    "recordingId: rec-7\nstate: completed\nstage: done\noverallProgress: 100\nretryable: false\n";

using ClosedPipe = e2e::SandboxTest;

TEST_F(ClosedPipe, EndsWithTheExitCodeOfTheRunNotASignal) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    bool stdoutGone;
    bool stderrGone;
    Ending ending;
    std::string out;  // checked when standard output is still read
    std::string err;  // checked when standard error is still read
  };
  const Case cases[] = {
      {"status, output gone", {"status", "rec-7"}, true, false, exited(1), "", writeFailure},
      {"--json status, output gone",
       {"--json", "status", "rec-7"},
       true,
       false,
       exited(1),
       "",
       writeFailure},
      {"--json detail, output gone",
       {"--json", "detail", "rec-7"},
       true,
       false,
       exited(1),
       "",
       writeFailure},
      {"status, both gone", {"status", "rec-7"}, true, true, exited(1), "", ""},
      {"status, error stream gone", {"status", "rec-7"}, false, true, exited(0), rec7Status, ""},
      {"--help, output gone", {"--help"}, true, false, exited(0), "", ""},
      {"--help, both gone", {"--help"}, true, true, exited(0), "", ""},
      {"usage error, error stream gone", {}, false, true, exited(2), "", ""},
      {"usage error, both gone", {}, true, true, exited(2), "", ""},
      {"usage error, output gone", {}, true, false, exited(2), "", usageError},
      {"failed request, error stream gone",
       {"status", "no-such-rec"},
       false,
       true,
       exited(1),
       "",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pipe out;
    Pipe err;
    if (c.stdoutGone) out.closeReadEnd();
    if (c.stderrGone) err.closeReadEnd();
    testing::Child program = e2e::startPardenvale(c.args, e2e::clientEnvironment(sandbox_->url()),
                                                  out.writeEnd(), err.writeEnd());
    out.closeWriteEnd();
    err.closeWriteEnd();
    // Everything it writes here fits in a pipe, so reading after its end
    // cannot hold it up.
    EXPECT_EQ(program.wait(), c.ending);
    if (!c.stdoutGone) {
      EXPECT_EQ(readToEnd(out.readEnd()), c.out);
    }
    if (!c.stderrGone) {
      EXPECT_EQ(readToEnd(err.readEnd()), c.err);
    }
  }
}

}  // namespace
}  // namespace pv::process
