// The real binary against answers built to break the limits that its own
// code keeps: a member name longer than the reader's buffer inside a gzip
// answer, a document whose JSON output needs more memory than the process may
// have, and an answer that comes after the exchange's time limit.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fixture.h"
#include "testing/address_space_limit.h"
#include "testing/child_process.h"
#include "testing/gzip.h"
#include "testing/hold.h"
#include "testing/raw_server.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PV_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define PV_SANITIZED 1
#endif
#endif

namespace pv::process {
namespace {

using testing::Ending;
using testing::exited;
using testing::Pipe;
using testing::RawConnection;
using testing::RawRequest;
using testing::RawServer;
using testing::readToEnd;

struct Finished {
  Ending ending;
  std::string out;
  std::string err;
};

// A server that answers every request with `body`, gzip-coded.
RawServer answeringGzip(const std::string& body) {
  std::string response =
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
      "Content-Encoding: gzip\r\nContent-Length: " +
      std::to_string(testing::gzip(body).size()) + "\r\n\r\n" + testing::gzip(body);
  return RawServer(
      [response](const RawRequest&, RawConnection& connection) { connection.send(response); });
}

// The program run with `args` against `server`, its address space capped at
// `addressSpaceLimit` bytes where that is not 0.
Finished runAgainst(const RawServer& server, const std::vector<std::string>& args,
                    std::size_t addressSpaceLimit = 0) {
  std::vector<std::string> environment = {"PARDENVALE_API_KEY=k-7",
                                          "PARDENVALE_BASE_URL=" + server.baseUrl()};
  Pipe out;
  Pipe err;
  testing::Child program =
      e2e::startPardenvale(args, environment, out.writeEnd(), err.writeEnd(), addressSpaceLimit);
  out.closeWriteEnd();
  err.closeWriteEnd();
  Finished run;
  std::thread errReader([&] { run.err = readToEnd(err.readEnd()); });
  run.out = readToEnd(out.readEnd());
  errReader.join();
  run.ending = program.wait();
  return run;
}

// Two list entries whose one member name is longer than the reader's 64 KiB
// buffer: the second is read where the first object's keys are expected.
TEST(OwnLimits, MemberNamesLongerThanTheReadBufferInAGzipAnswer) {
  const std::string name(65'535, 'a');
  RawServer server = answeringGzip(R"({"code":"OK","data":{"list":[{")" + name + R"(":1},{")" +
                                   name + R"(":2}]}})");
  Finished run = runAgainst(server, {"list"});
  EXPECT_EQ(run.ending, exited(0));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "  \n  \n");
}

#ifndef PV_SANITIZED
// Eight arrays nested 9,990 deep, each within the nesting limit: their JSON
// output indents two spaces per level and needs about 1.6 GB. Under a 1 GiB
// address space the run ends with its one line; a sanitizer's own memory does
// not fit in such a limit.
TEST(OwnLimits, RunningOutOfMemoryEndsTheRunWithOneLine) {
  if (!testing::addressSpaceLimitHolds()) {
    GTEST_SKIP() << "RLIMIT_AS is not applied here (as under qemu-user): the run never runs out";
  }
  const std::size_t depth = 9'990;
  std::string nest = std::string(depth, '[') + std::string(depth, ']');
  std::string body = R"({"code":"OK","data":{"list":[])";
  for (char name = 'a'; name < 'a' + 8; ++name) body += ",\"" + std::string(1, name) + "\":" + nest;
  body += "}}";
  RawServer server = answeringGzip(body);
  Finished run = runAgainst(server, {"--json", "list"}, std::size_t{1} << 30);
  EXPECT_EQ(run.ending, exited(1));
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "pardenvale: out of memory\n");
}
#endif

// The exchange's limit reaches the program as SIGALRM from its own timer.
// Sent while the answer is held back, the signal stands for the limit passing:
// the run ends there and the answer comes too late for it, even when the
// parent left SIGALRM blocked or ignored.
TEST(OwnLimits, TheTimeLimitHoldsWhateverTheParentLeftOfSigalrm) {
  const std::string envelope = R"({"code":"OK","data":{"recordingId":"r1","state":"done"}})";
  const std::string answer =
      "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(envelope.size()) +
      "\r\nConnection: close\r\n\r\n" + envelope;
  struct Case {
    const char* name;
    testing::InheritedSignals inherited;
  };
  const Case cases[] = {
      {"SIGALRM blocked", {{SIGALRM}, {}}},
      {"SIGALRM ignored", {{}, {SIGALRM}}},
      {"SIGALRM blocked and ignored", {{SIGALRM}, {SIGALRM}}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    auto held = std::make_unique<testing::Hold>();
    RawServer server(
        [&answer, wait = held->waiter()](const RawRequest&, RawConnection& connection) {
          wait();
          connection.send(answer);
        });
    const std::vector<std::string> environment = {"PARDENVALE_API_KEY=k-7",
                                                  "PARDENVALE_BASE_URL=" + server.baseUrl()};
    Pipe out;
    Pipe err;
    testing::Child program = e2e::startPardenvale({"status", "r1"}, environment, out.writeEnd(),
                                                  err.writeEnd(), 0, row.inherited);
    out.closeWriteEnd();
    err.closeWriteEnd();
    Finished run;
    std::thread errReader([&] { run.err = readToEnd(err.readEnd()); });
    std::thread outReader([&] { run.out = readToEnd(out.readEnd()); });
    // Once its request is in, the program waits for the answer, its clock
    // running.
    for (int i = 0; i < 2000 && server.requests().empty() && !program.ended(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    program.send(SIGALRM);
    // Time to end, before the answer is let through.
    for (int i = 0; i < 300 && !program.ended(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    held.reset();
    run.ending = program.wait();
    outReader.join();
    errReader.join();
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(run.ending, exited(1));
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "pardenvale: API request timed out\n");
  }
}

}  // namespace
}  // namespace pv::process
