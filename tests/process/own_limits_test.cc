// The real binary against answers built to break the limits that its own
// code keeps: a member name longer than the reader's buffer inside a gzip
// answer, and a document whose JSON output needs more memory than the
// process may have.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "fixture.h"
#include "testing/address_space_limit.h"
#include "testing/child_process.h"
#include "testing/gzip.h"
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

}  // namespace
}  // namespace pv::process
