// Response bodies that no honest service sends: cut short, endless, deeply
// nested, huge, malformed in their bytes, or compressed into a bomb.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "client/curl_transport.h"
#include "client/http_client.h"
#include "json/reader.h"
#include "support.h"
#include "testing/fake_environment.h"
#include "testing/gzip.h"
#include "testing/raw_server.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PV_HOSTILE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define PV_HOSTILE_SANITIZED 1
#endif
#endif

namespace pv::hostile {
namespace {

// A sanitizer slows every copy of the bomb's bytes down several times and
// keeps freed memory in quarantine: there the bomb is smaller, and the memory
// it takes is not measured.
#ifdef PV_HOSTILE_SANITIZED
constexpr std::size_t bombMegabytes = 128;
constexpr bool bombMemoryIsMeasured = false;
#else
constexpr std::size_t bombMegabytes = 1024;
constexpr bool bombMemoryIsMeasured = true;
#endif

using testing::gzip;
using testing::gzipWithoutEnd;
using testing::gzipWithSpaces;
using testing::RawConnection;
using testing::RawRequest;
using testing::RawServer;

const std::string notOneEnvelope = "invalid API response: expected one JSON envelope object";
const std::string noResponse = "API request failed before receiving a response";

// A server that sends `bytes` to every request and then closes the connection.
RawServer answering(std::string bytes) {
  return RawServer([bytes = std::move(bytes)](const RawRequest&, RawConnection& connection) {
    connection.send(bytes);
  });
}

// `pardenvale status r1` against a server that answers with `bytes`.
Outcome statusAnsweredWith(std::string bytes, std::vector<std::string> options = {}) {
  RawServer server = answering(std::move(bytes));
  std::vector<std::string> args = {"status", "r1"};
  args.insert(args.end(), options.begin(), options.end());
  return runClient(args, server.baseUrl());
}

// A status document whose errorMessage member is the JSON text `message`.
std::string statusBody(std::string_view message) {
  return R"({"code":"OK","data":{"recordingId":"r1","state":"done","errorMessage":)" +
         std::string(message) + "}}";
}

// The text view of a status document with `message` as its errorMessage.
std::string statusView(std::string_view message) {
  return "recordingId: r1\nstate: done\nerrorMessage: " + std::string(message) + "\n";
}

TEST(HostileBodies, CutShortOrBrokenOffFailsWithAFixedMessage) {
  const std::string envelope = statusBody(R"("fine")");
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;
  };
  const Case cases[] = {
      {"nothing at all", "", noResponse},
      {"closed inside the status line", "HTTP/1.1 200", noResponse},
      {"closed inside the headers", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConn", noResponse},
      {"empty body", okResponse(""), notOneEnvelope},
      {"truncated JSON, framed correctly", okResponse(envelope.substr(0, 40)), notOneEnvelope},
      {"closed before the announced length",
       "HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n" + envelope.substr(0, 40), notOneEnvelope},
      {"whole envelope, then closed before the announced length",
       "HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n" + envelope, notOneEnvelope},
      {"closed inside a chunk",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n100\r\n" + envelope.substr(0, 40),
       notOneEnvelope},
      {"closed after a whole chunk, before the last one",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" +
           (std::stringstream() << std::hex << envelope.size()).str() + "\r\n" + envelope + "\r\n",
       notOneEnvelope},
      {"malformed chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n{}",
       notOneEnvelope},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(statusAnsweredWith(row.bytes), failure(row.message));
  }
}

TEST(HostileBodies, ByteOrderMarkAndNulBytesAreNotWhiteSpace) {
  const std::string envelope = statusBody(R"("fine")");
  struct Case {
    const char* name;
    std::string body;
  };
  const Case cases[] = {
      {"byte-order mark before the envelope", "\xEF\xBB\xBF" + envelope},
      {"byte-order mark after the envelope", envelope + "\xEF\xBB\xBF"},
      {"NUL before the envelope", std::string(1, '\0') + envelope},
      {"NUL after the envelope", envelope + std::string(1, '\0')},
      {"raw NUL inside a string", statusBody(std::string("\"a\0b\"", 5))},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(statusAnsweredWith(okResponse(row.body)), failure(notOneEnvelope));
  }
}

TEST(HostileBodies, EscapedNulIsPrintedRawAsTextAndEscapedAsJson) {
  const std::string body = statusBody(R"("a\u0000b")");
  EXPECT_EQ(statusAnsweredWith(okResponse(body)),
            (Outcome{0, statusView(std::string("a\0b", 3)), ""}));
  EXPECT_EQ(statusAnsweredWith(okResponse(body), {"--json"}),
            (Outcome{0,
                     "{\n"
                     "  \"errorMessage\": \"a\\u0000b\",\n"
                     "  \"recordingId\": \"r1\",\n"
                     "  \"state\": \"done\"\n"
                     "}\n",
                     ""}));
}

TEST(HostileBodies, InvalidUtf8BecomesReplacementCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    const char* name;
    std::string json;
    std::string printed;
  };
  const Case cases[] = {
      {"stray continuation byte", "\"a\x80z\"", "a" + fffd + "z"},
      {"byte that never begins UTF-8", "\"a\xFFz\"", "a" + fffd + "z"},
      {"overlong slash", "\"a\xC0\xAFz\"", "a" + fffd + fffd + "z"},
      {"encoded surrogate", "\"a\xED\xA0\x80z\"", "a" + fffd + fffd + fffd + "z"},
      {"above U+10FFFF", "\"a\xF4\x90\x80\x80z\"", "a" + fffd + fffd + fffd + fffd + "z"},
      {"sequence cut by the closing quote", "\"a\xE2\x82\"", "a" + fffd + fffd},
      {"unpaired high surrogate escape", R"("a\ud800z")", "a" + fffd + "z"},
      {"unpaired low surrogate escape", R"("a\udc00z")", "a" + fffd + "z"},
      {"paired surrogate escapes", R"("a\ud83d\ude00z")", "a\xF0\x9F\x98\x80z"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const std::string response = okResponse(statusBody(row.json));
    EXPECT_EQ(statusAnsweredWith(response), (Outcome{0, statusView(row.printed), ""}));
    Outcome json = statusAnsweredWith(response, {"--json"});
    EXPECT_EQ(json.code, 0);
    EXPECT_NE(json.out.find("\"errorMessage\": \"" + row.printed + "\""), std::string::npos)
        << json.out;
  }
}

// `body` as one chunk of a chunked body that ends properly.
std::string chunkedOkResponse(std::string_view body, std::string_view headers) {
  return "HTTP/1.1 200 OK\r\n" + std::string(headers) +
         "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n" +
         (std::stringstream() << std::hex << body.size()).str() + "\r\n" + std::string(body) +
         "\r\n0\r\n\r\n";
}

TEST(HostileBodies, GzipCountsOnlyWhenItsStreamEndsProperly) {
  const std::string envelope = statusBody(R"("fine")");
  const std::string whole = gzip(envelope);
  std::string badChecksum = whole;
  badChecksum[whole.size() - 8] ^= 0x01;
  std::string badLength = whole;
  badLength[whole.size() - 4] ^= 0x01;
  // Everything decodes from these bytes, but the stream never says it ended.
  const std::string unended = gzipWithoutEnd(envelope + "\n        ");
  const std::string gzipCoded = "Content-Encoding: gzip\r\n";
  const Outcome shown{0, statusView("fine"), ""};
  const Outcome refused = failure(notOneEnvelope);
  struct Case {
    const char* name;
    std::string body;
    std::string headers;
    Outcome expected;
  };
  const Case cases[] = {
      {"one whole member", whole, gzipCoded, shown},
      {"two members that together hold the envelope",
       gzip(envelope.substr(0, 20)) + gzip(envelope.substr(20)), gzipCoded, shown},
      {"the older name x-gzip", whole, "Content-Encoding: x-gzip\r\n", shown},
      {"identity listed beside gzip", whole, "Content-Encoding: identity, GZIP\r\n", shown},
      {"plain text coded as identity", envelope, "Content-Encoding: identity\r\n", shown},
      {"without its CRC and length", whole.substr(0, whole.size() - 8), gzipCoded, refused},
      {"sync-flushed and cut off in the trailing white space", unended, gzipCoded, refused},
      {"a wrong CRC", badChecksum, gzipCoded, refused},
      {"a wrong length", badLength, gzipCoded, refused},
      {"a second member with another object", whole + whole, gzipCoded, refused},
      {"bytes after the member that are no member", whole + "\n", gzipCoded, refused},
      {"cut in half", whole.substr(0, whole.size() / 2), gzipCoded, refused},
      {"not gzip at all", "this is not gzip at all", gzipCoded, refused},
      {"gzip under a coding that was not offered", whole, "Content-Encoding: br\r\n", refused},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(statusAnsweredWith(okResponse(row.body, row.headers)), row.expected);
    SCOPED_TRACE("chunked");
    EXPECT_EQ(statusAnsweredWith(chunkedOkResponse(row.body, row.headers)), row.expected);
  }
}

// `levels` nested arrays: "[[...]]".
std::string nestedArrays(std::size_t levels) {
  return std::string(levels, '[') + std::string(levels, ']');
}

TEST(HostileBodies, NestingIsAcceptedTo10000LevelsAndRefusedBeyond) {
  // The envelope and the data object are two levels; an ignored member of the
  // envelope carries the rest.
  auto withDepth = [](std::size_t depth) {
    return okResponse(R"({"code":"OK","data":{"recordingId":"r1","state":"done"},"x":)" +
                      nestedArrays(depth - 1) + "}");
  };
  EXPECT_EQ(statusAnsweredWith(withDepth(10'000)),
            (Outcome{0, "recordingId: r1\nstate: done\n", ""}));
  EXPECT_EQ(statusAnsweredWith(withDepth(10'001)), failure(notOneEnvelope));
  // An opening bracket that never ends is refused at the limit too.
  EXPECT_EQ(statusAnsweredWith(okResponse(std::string(1'000'000, '['))), failure(notOneEnvelope));
}

// The indented JSON output of `levels` nested arrays inside the top-level
// object's member "deep".
std::string indentedDeepMember(std::size_t levels) {
  std::string out = "  \"deep\": [\n";
  for (std::size_t level = 2; level < levels; ++level) {
    out += std::string(2 * level, ' ') + "[\n";
  }
  out += std::string(2 * levels, ' ') + "[]\n";
  for (std::size_t level = levels - 1; level >= 2; --level) {
    out += std::string(2 * level, ' ') + "]\n";
  }
  out += "  ],\n";
  return out;
}

TEST(HostileBodies, JsonOutputWritesADocument10000LevelsDeep) {
  // The envelope and the data object are two levels, the arrays the rest.
  const std::size_t arrays = 10'000 - 2;
  const std::string body = R"({"code":"OK","data":{"recordingId":"r1","state":"done","deep":)" +
                           nestedArrays(arrays) + "}}";
  Outcome outcome = statusAnsweredWith(okResponse(body), {"--json"});
  const std::string expected =
      "{\n" + indentedDeepMember(arrays) + "  \"recordingId\": \"r1\",\n  \"state\": \"done\"\n}\n";
  EXPECT_EQ(outcome.code, 0);
  EXPECT_EQ(outcome.err, "");
  EXPECT_TRUE(outcome.out == expected)
      << "output of " << outcome.out.size() << " bytes, expected " << expected.size();
}

TEST(HostileBodies, HugeStringsAndNumbersArriveWhole) {
  const std::string huge(std::size_t{50} * 1024 * 1024, 'w');
  const std::string digits = "9" + std::string(std::size_t{1024} * 1024, '0');
  const std::string body = R"({"code":"OK","data":{"recordingId":"r1","state":"done",)"
                           R"("errorMessage":")" +
                           huge + R"(","stageProgress":)" + digits + "}}";
  Outcome text = statusAnsweredWith(okResponse(body));
  EXPECT_EQ(text.code, 0);
  EXPECT_EQ(text.err, "");
  EXPECT_TRUE(text.out == "recordingId: r1\nstate: done\nstageProgress: " + digits +
                              "\nerrorMessage: " + huge + "\n")
      << "output of " << text.out.size() << " bytes";

  Outcome json = statusAnsweredWith(okResponse(body), {"--json"});
  EXPECT_EQ(json.code, 0);
  EXPECT_TRUE(json.out == "{\n  \"errorMessage\": \"" + huge +
                              "\",\n  \"recordingId\": \"r1\",\n  \"stageProgress\": " + digits +
                              ",\n  \"state\": \"done\"\n}\n")
      << "output of " << json.out.size() << " bytes";
}

// Everything a JSON reader made of a body before it failed.
struct Decoded {
  int values = 0;
  std::optional<Error> error;
};

// Reads one JSON value after another from a server's body, as the client
// does, within an exchange limited to `limit`.
Decoded decodeWithin(const std::string& url, std::chrono::milliseconds limit) {
  auto transport = makeDefaultTransport(testing::fakeEnvironment({}));
  HttpClient client(*transport, limit,
                    [](HttpRequest&, const std::vector<HttpRequest>&) { return Status{}; });
  HttpRequest request;
  request.url = *parseUrl(url);
  Decoded decoded;
  Result<HttpResponse> response = client.send(request);
  if (!response.ok()) {
    decoded.error = response.error();
    return decoded;
  }
  JsonReader reader(*response->body);
  while (true) {
    Result<std::optional<JsonDocument>> value = reader.next();
    if (!value.ok()) {
      decoded.error = value.error();
      return decoded;
    }
    if (!value->has_value()) return decoded;
    ++decoded.values;
  }
}

// Sends the head of a chunked 200 response, then `piece` as chunk after chunk
// until the client leaves, pausing `pause` between chunks.
void endlessly(RawConnection& connection, const std::string& first, const std::string& piece,
               std::chrono::milliseconds pause) {
  auto chunk = [](const std::string& data) {
    return (std::stringstream() << std::hex << data.size()).str() + "\r\n" + data + "\r\n";
  };
  if (!connection.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunk(first))) {
    return;
  }
  const std::string repeated = chunk(piece);
  while (connection.send(repeated)) std::this_thread::sleep_for(pause);
}

TEST(HostileBodies, AnEndlessBodyEndsAtTheTimeLimit) {
  const std::string envelope = statusBody(R"("fine")");
  struct Case {
    const char* name;
    std::string first;
    std::string piece;
    std::chrono::milliseconds pause;
    int values;
  };
  using std::chrono::milliseconds;
  const Case cases[] = {
      {"white space after the envelope", envelope, std::string(std::size_t{64} * 1024, ' '),
       milliseconds(0), 1},
      // Slowed down so that the string stays small in memory.
      {"a string that never closes", R"({"code":")", std::string(std::size_t{16} * 1024, 's'),
       milliseconds(2), 0},
      {"a body that trickles in", R"({"code":)", " ", milliseconds(20), 0},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    RawServer server([&](const RawRequest&, RawConnection& connection) {
      endlessly(connection, row.first, row.piece, row.pause);
    });
    Decoded decoded = decodeWithin(server.baseUrl(), milliseconds(1500));
    EXPECT_EQ(decoded.values, row.values);
    ASSERT_TRUE(decoded.error);
    EXPECT_TRUE(decoded.error->is(errTimeout)) << decoded.error->message();
  }
}

TEST(HostileBodies, EndlessNestingIsRefusedAtTheLimitBeforeTheTimeLimit) {
  RawServer server([](const RawRequest&, RawConnection& connection) {
    endlessly(connection, "[", std::string(4096, '['), std::chrono::milliseconds(0));
  });
  Decoded decoded = decodeWithin(server.baseUrl(), std::chrono::milliseconds(20'000));
  EXPECT_EQ(decoded.values, 0);
  ASSERT_TRUE(decoded.error);
  EXPECT_FALSE(decoded.error->is(errTimeout)) << decoded.error->message();
}

// What a run in a child process reports back: its outcome and how far its
// peak resident memory rose above what it started with.
struct ChildReport {
  Outcome outcome;
  long peakGrowthKilobytes = -1;
};

long peakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

bool writeAll(int fd, const std::string& text) {
  std::string_view rest = text;
  while (!rest.empty()) {
    ssize_t written = write(fd, rest.data(), rest.size());
    if (written <= 0) return false;
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Runs the program in a forked child, whose peak memory is its own, and
// reads back what it reported. The child shares nothing with the test but
// the server it connects to. It is forked before `startServer` runs: a fork
// copies only the calling thread, so a lock that a server thread held at that
// moment (the allocator's, say) would never be released in the child.
ChildReport runInChild(const std::vector<std::string>& args,
                       const std::function<std::unique_ptr<RawServer>()>& startServer) {
  int channel[2];
  int urlChannel[2];
  if (pipe(channel) != 0) return {};
  if (pipe(urlChannel) != 0) {
    close(channel[0]);
    close(channel[1]);
    return {};
  }
  pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    close(urlChannel[1]);
    std::string baseUrl;
    char piece[256];
    for (ssize_t count; (count = read(urlChannel[0], piece, sizeof piece)) > 0;) {
      baseUrl.append(piece, static_cast<std::size_t>(count));
    }
    if (baseUrl.empty()) _exit(1);
    long before = peakKilobytes();
    Outcome outcome = runClient(args, baseUrl);
    long growth = peakKilobytes() - before;
    std::string report = std::to_string(outcome.code) + "\n" + std::to_string(growth) + "\n" +
                         std::to_string(outcome.out.size()) + "\n" + outcome.out + outcome.err;
    _exit(writeAll(channel[1], report) ? 0 : 1);
  }
  close(urlChannel[0]);
  std::unique_ptr<RawServer> server;
  try {
    server = startServer();
  } catch (...) {
    // The child sees the closed channel without a URL and gives up.
    close(urlChannel[1]);
    close(channel[1]);
    close(channel[0]);
    waitpid(child, nullptr, 0);
    throw;
  }
  // A URL cut short fails in the child, and so does its report.
  (void)writeAll(urlChannel[1], server->baseUrl());
  close(urlChannel[1]);
  close(channel[1]);
  std::string report;
  char piece[4096];
  for (ssize_t count; (count = read(channel[0], piece, sizeof piece)) > 0;) {
    report.append(piece, static_cast<std::size_t>(count));
  }
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ChildReport result;
  std::istringstream lines(report);
  std::size_t outSize = 0;
  if (!(lines >> result.outcome.code >> result.peakGrowthKilobytes >> outSize)) return {};
  lines.get();
  std::string rest(std::istreambuf_iterator<char>(lines), {});
  result.outcome.out = rest.substr(0, outSize);
  result.outcome.err = rest.substr(std::min(outSize, rest.size()));
  return result;
}

TEST(HostileBodies, ADecompressionBombOfWhiteSpaceStreamsThroughInBoundedMemory) {
  // Spaces after the envelope, about a thousandth of their size on the wire.
  const std::string bomb = gzipWithSpaces(R"({"code":"OK","data":{"list":[]}})", bombMegabytes);
  ChildReport report = runInChild({"list"}, [&] {
    return std::make_unique<RawServer>(
        [response = okResponse(bomb, "Content-Encoding: gzip\r\n")](
            const RawRequest&, RawConnection& connection) { connection.send(response); });
  });
  EXPECT_EQ(report.outcome, (Outcome{0, "No recordings found.\n", ""}));
  EXPECT_GE(report.peakGrowthKilobytes, 0);
  if (bombMemoryIsMeasured) {
    EXPECT_LT(report.peakGrowthKilobytes, 64 * 1024) << "kilobytes";
  }
}

}  // namespace
}  // namespace pv::hostile
