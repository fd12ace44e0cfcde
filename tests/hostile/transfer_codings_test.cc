// Transfer codings the client never asked for. It sends no TE header, so the
// only coding a response may frame its body with is chunked; a compressed
// transfer coding would be undone by a decoder that takes a stream cut short
// for a whole one.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>

#include "support.h"
#include "testing/gzip.h"
#include "testing/raw_server.h"

namespace pv::hostile {
namespace {

using testing::gzip;
using testing::gzipWithoutEnd;
using testing::RawConnection;
using testing::RawRequest;
using testing::RawServer;

const std::string noResponse = "API request failed before receiving a response";
const std::string envelope = R"({"code":"OK","data":{"recordingId":"r1","state":"done"}})";
const Outcome statusShown{0, "recordingId: r1\nstate: done\n", ""};

// The zlib form that the "deflate" coding names, made from a gzip stream by
// swapping its 10-byte header for a zlib one; without its end, so is the
// result.
std::string deflateWithoutEnd(std::string_view data) {
  return std::string("\x78\xDA", 2) + gzipWithoutEnd(data).substr(10);
}

// A response (200 unless `status` says otherwise) whose head carries
// `codings` (header lines, each ending in CRLF) and whose body is `body` sent
// as one chunk and a proper last chunk.
std::string chunkedResponse(std::string_view codings, std::string_view body,
                            std::string_view status = "200 OK") {
  return "HTTP/1.1 " + std::string(status) + "\r\n" + std::string(codings) +
         "Connection: close\r\n\r\n" + (std::stringstream() << std::hex << body.size()).str() +
         "\r\n" + std::string(body) + "\r\n0\r\n\r\n";
}

// `pardenvale status r1` against a server that answers with `bytes`.
Outcome statusAnsweredWith(const std::string& bytes) {
  RawServer server([&](const RawRequest&, RawConnection& connection) { connection.send(bytes); });
  return runClient({"status", "r1"}, server.baseUrl());
}

TEST(HostileTransferCodings, TheClientAsksForNoTransferCoding) {
  RawServer server(
      [](const RawRequest&, RawConnection& connection) { connection.send(okResponse(envelope)); });
  EXPECT_EQ(runClient({"status", "r1"}, server.baseUrl()), statusShown);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].header("TE"), "");
}

TEST(HostileTransferCodings, ACodingOtherThanChunkedIsRefusedAtTheHead) {
  const std::string whole = gzip(envelope);
  const std::string gzipChunked = "Transfer-Encoding: gzip, chunked\r\n";
  const std::string deflateChunked = "Transfer-Encoding: deflate, chunked\r\n";
  struct Case {
    const char* name;
    std::string codings;
    std::string body;
  };
  const Case cases[] = {
      {"gzip without its CRC and length", gzipChunked, whole.substr(0, whole.size() - 8)},
      {"gzip without its final block", gzipChunked, gzipWithoutEnd(envelope + "\n        ")},
      {"deflate cut short", deflateChunked, deflateWithoutEnd(envelope + "\n        ")},
      {"deflate cut in half", deflateChunked,
       deflateWithoutEnd(envelope).substr(0, deflateWithoutEnd(envelope).size() / 2)},
      {"a whole gzip stream", gzipChunked, whole},
      {"a whole gzip stream, the codings in capitals", "Transfer-Encoding: GZIP, CHUNKED\r\n",
       whole},
      {"gzip and chunked on two header lines",
       "Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n", whole},
      {"x-gzip", "Transfer-Encoding: x-gzip, chunked\r\n", whole},
      {"identity before chunked", "Transfer-Encoding: identity, chunked\r\n", envelope},
      {"chunked twice", "Transfer-Encoding: chunked, chunked\r\n",
       (std::stringstream() << std::hex << envelope.size()).str() + "\r\n" + envelope +
           "\r\n0\r\n\r\n"},
      {"a coding with parameters", "Transfer-Encoding: chunked;q=1\r\n", envelope},
      {"a coding nobody knows", "Transfer-Encoding: rot13, chunked\r\n", envelope},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(statusAnsweredWith(chunkedResponse(row.codings, row.body)), failure(noResponse));
  }
}

TEST(HostileTransferCodings, ChunkedAloneIsReadInAnyCase) {
  for (const std::string codings :
       {"Transfer-Encoding: chunked\r\n", "Transfer-Encoding: Chunked\r\n",
        "transfer-encoding:CHUNKED \r\n", "Transfer-Encoding: , chunked ,\r\n"}) {
    SCOPED_TRACE(codings);
    EXPECT_EQ(statusAnsweredWith(chunkedResponse(codings, envelope)), statusShown);
  }
}

// Whatever coding a head names, a status other than 200 is the answer: its
// body is never read. A 304 may name the coding it would have used, and sends
// no body at all.
TEST(HostileTransferCodings, AnyOtherStatusIsTheAnswerWhateverItsCoding) {
  const std::string gzipChunked = "Transfer-Encoding: gzip, chunked\r\n";
  struct Case {
    const char* name;
    std::string response;
    std::string message;
  };
  const Case cases[] = {
      {"304 naming gzip and chunked",
       "HTTP/1.1 304 Not Modified\r\n" + gzipChunked + "Connection: close\r\n\r\n",
       "API returned HTTP 304 (Not Modified); expected HTTP 200"},
      {"404 with a gzip body", chunkedResponse(gzipChunked, gzip("not here"), "404 Not Found"),
       "API returned HTTP 404 (Not Found); expected HTTP 200"},
      {"404 with a gzip body cut short",
       chunkedResponse(gzipChunked, gzipWithoutEnd("not here"), "404 Not Found"),
       "API returned HTTP 404 (Not Found); expected HTTP 200"},
      {"503 naming a coding nobody knows",
       chunkedResponse("Transfer-Encoding: rot13, chunked\r\n", "busy", "503 Busy"),
       "API returned HTTP 503 (Service Unavailable); expected HTTP 200"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(statusAnsweredWith(row.response), failure(row.message));
  }
}

// A Transfer-Encoding field whose list holds no coding names none: the body
// is framed by its Content-Length as if the field were absent.
TEST(HostileTransferCodings, AnEmptyListIsNoCoding) {
  for (const std::string codings :
       {"Transfer-Encoding:\r\n", "Transfer-Encoding: \r\n", "Transfer-Encoding: , ,\r\n"}) {
    SCOPED_TRACE(codings);
    EXPECT_EQ(statusAnsweredWith(okResponse(envelope, codings)), statusShown);
  }
}

}  // namespace
}  // namespace pv::hostile
