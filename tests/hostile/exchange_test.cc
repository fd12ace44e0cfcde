// Response heads that no honest service sends: oversized or endless headers,
// broken status lines, redirect loops, redirects with credentials and
// Location headers that do not parse.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "client/curl_transport.h"
#include "client/http_client.h"
#include "support.h"
#include "testing/fake_environment.h"
#include "testing/raw_server.h"

namespace pv::hostile {
namespace {

using testing::RawConnection;
using testing::RawRequest;
using testing::RawServer;

// Expected both for a head that cannot be read and for a complete 302 whose Location does not
// parse, so it does not mean that no bytes arrived.
const std::string noResponse = "API request failed before receiving a response";
const std::string leftTheOrigin = "redirect blocked: destination is outside the original origin";
// The recordingId has to stay the "r1" that statusFrom asks for, since the client rejects a status
// document for another recording. statusShown is this body as text output, so the two change
// together.
const std::string statusBody = R"({"code":"OK","data":{"recordingId":"r1","state":"done"}})";
const Outcome statusShown{0, "recordingId: r1\nstate: done\n", ""};

// Runs the whole command rather than the HTTP layer alone, so the tests compare exit code,
// standard output and standard error in one Outcome.
Outcome statusFrom(RawServer& server) {
  return runClient({"status", "r1"}, server.baseUrl());
}

TEST(HostileExchange, OversizedOrBrokenResponseHeadsFailBeforeAResponse) {
  const std::string big(std::size_t{1024} * 1024, 'h');
  struct Case {
    const char* name;
    std::string head;
  };
  // No head here ends with the blank line; the handler adds the remaining headers and a valid
  // body. That leaves the head as the only thing that can make a row fail.
  const Case cases[] = {
      {"one header line of 1 MiB", "HTTP/1.1 200 OK\r\nX-Big: " + big + "\r\n"},
      {"a Location of 1 MiB", "HTTP/1.1 302 Found\r\nLocation: /" + big + "\r\n"},
      {"a status line of 1 MiB", "HTTP/1.1 200 " + big + "\r\n"},
      {"no status line", "Content-Type: application/json\r\n"},
      {"a status code that is no number", "HTTP/1.1 2x0 OK\r\n"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    RawServer server([&](const RawRequest&, RawConnection& connection) {
      connection.send(row.head + "Content-Length: " + std::to_string(statusBody.size()) +
                      "\r\nConnection: close\r\n\r\n" + statusBody);
    });
    EXPECT_EQ(statusFrom(server), failure(noResponse));
  }
}

// Counterpart to the 1 MiB rows: many short lines must still pass. Each line takes 62 to 64 bytes,
// 63,890 bytes in all, so a limit on the whole head set below that would break this test.
TEST(HostileExchange, ManyHeaderLinesWithinTheLimitsAreRead) {
  std::string headers;
  for (int line = 0; line < 1000; ++line) {
    headers += "X-Line-" + std::to_string(line) + ": " + std::string(50, 'v') + "\r\n";
  }
  RawServer server([&](const RawRequest&, RawConnection& connection) {
    connection.send(okResponse(statusBody, headers));
  });
  EXPECT_EQ(statusFrom(server), statusShown);
}

TEST(HostileExchange, EndlessHeadersEndInAFailure) {
  RawServer server([](const RawRequest&, RawConnection& connection) {
    if (!connection.send("HTTP/1.1 200 OK\r\n")) return;
    // Built once and sent again and again: 100 lines of 110 bytes, 11,000 bytes a round. No blank
    // line is ever sent, so the head never ends.
    const std::string lines = [] {
      std::string text;
      for (int i = 0; i < 100; ++i) text += "X-More: " + std::string(100, 'm') + "\r\n";
      return text;
    }();
    // A failed send is the only way out, so the handler runs until the client has dropped the
    // connection.
    while (connection.send(lines)) {
    }
  });
  // The empty environment keeps settings of the machine running the test, such as proxy variables,
  // out of the transport.
  auto transport = makeDefaultTransport(testing::fakeEnvironment({}));
  // Built directly instead of through statusFrom so that the test can pass its own 1500
  // milliseconds.
  HttpClient client(*transport, std::chrono::milliseconds(1500),
                    [](HttpRequest&, const std::vector<HttpRequest>&) { return Status{}; });
  HttpRequest request;
  request.url = *parseUrl(server.baseUrl() + "/");
  // Only the failure is asserted, not its message, so the test does not depend on what ends the
  // exchange first.
  EXPECT_FALSE(client.send(request).ok());
}

TEST(HostileExchange, ARedirectLoopStopsAtTenRequests) {
  struct Case {
    const char* name;
    // The Location of the n-th redirect, counting from 0.
    std::function<std::string(int)> location;
  };
  const Case cases[] = {
      {"to itself", [](int) { return std::string("/same"); }},
      {"between two paths", [](int n) { return std::string(n % 2 ? "/a" : "/b"); }},
      {"ever further", [](int n) { return "/step/" + std::to_string(n); }},
  };
  // Indexed by n % 5, so the ten requests of a row meet each redirect status twice.
  const char* statuses[] = {"301 Moved Permanently", "302 Found", "303 See Other",
                            "307 Temporary Redirect", "308 Permanent Redirect"};
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // Declared before the server, so it is destroyed after it and the handler never counts into a
    // dead variable.
    std::atomic<int> count = 0;
    RawServer server([&](const RawRequest&, RawConnection& connection) {
      // Takes this request's number and advances the count in one atomic step. In the second row
      // request 0 is sent to /b, request 1 to /a, request 2 to /b again.
      int n = count++;
      connection.send(httpResponse(statuses[n % 5], "", "Location: " + row.location(n) + "\r\n"));
    });
    EXPECT_EQ(statusFrom(server), failure("redirect blocked: too many redirects"));
    // The first request and nine followed redirects make ten; the tenth answer is a redirect too,
    // and that one is refused instead of followed.
    EXPECT_EQ(server.requests().size(), 10u);
  }
}

// The other side of the limit in the loop test: the tenth request is still allowed, and its answer
// counts if it is not another redirect.
TEST(HostileExchange, ANineRedirectChainStillArrives) {
  std::atomic<int> count = 0;
  RawServer server([&](const RawRequest&, RawConnection& connection) {
    // Requests 0 to 8 are redirected to /hop/0 up to /hop/8, and request 9 gets the document.
    if (int n = count++; n < 9) {
      connection.send(httpResponse("307 Temporary Redirect", "",
                                   "Location: /hop/" + std::to_string(n) + "\r\n"));
    } else {
      connection.send(okResponse(statusBody));
    }
  });
  EXPECT_EQ(statusFrom(server), statusShown);
  EXPECT_EQ(server.requests().size(), 10u);
}

TEST(HostileExchange, RedirectsWithCredentialsAreRefusedUnsent) {
  // Would answer with a valid document, so a redirect that was followed by mistake would show up
  // as a success and in the list of requests.
  RawServer target([](const RawRequest&, RawConnection& connection) {
    connection.send(okResponse(statusBody));
  });
  // The target has its own port, so each Location below also names another origin than the server
  // that sends it.
  const std::string host = "127.0.0.1:" + std::to_string(target.port());
  // Covers user with password, user alone, empty user information, the form without a scheme, and
  // a lone colon.
  for (const std::string& location :
       {"http://user:secret@" + host + "/x", "http://user@" + host + "/x", "http://@" + host + "/x",
        "//user:secret@" + host + "/x", "http://:@" + host + "/"}) {
    SCOPED_TRACE(location);
    RawServer server([&](const RawRequest&, RawConnection& connection) {
      connection.send(httpResponse("302 Found", "", "Location: " + location + "\r\n"));
    });
    EXPECT_EQ(statusFrom(server), failure(leftTheOrigin));
    EXPECT_EQ(server.requests().size(), 1u);
  }
  // Checked once after the loop, for all the Locations together.
  EXPECT_TRUE(target.requests().empty());
}

TEST(HostileExchange, ALocationThatDoesNotParseEndsTheExchange) {
  // Broken ports, brackets, percent escapes, hosts and schemes, and a raw control byte. In
  // "/ctl\x01path" the escape stops after 01 because "p" is no hex digit.
  for (const std::string location :
       {"http://127.0.0.1:12ab/", "http://[::1/", "/bad%zzpath", "/bad%", "/ctl\x01path",
        "http://exa<mple/", "1a:b", "://nothing"}) {
    SCOPED_TRACE(location);
    RawServer server([&](const RawRequest&, RawConnection& connection) {
      connection.send(httpResponse("302 Found", "", "Location: " + location + "\r\n"));
    });
    // Not the message about the origin: a Location that does not parse yields no destination to
    // compare.
    EXPECT_EQ(statusFrom(server), failure(noResponse));
    EXPECT_EQ(server.requests().size(), 1u);
  }
}

TEST(HostileExchange, RedirectStatusesWithoutLocationAreFinal) {
  struct Case {
    const char* status;
    const char* headers;
  };
  // The 300 row does carry a usable Location and must still not be followed. The other rows have
  // no Location or one of blanks only.
  const Case cases[] = {
      {"302 Found", ""},
      {"301 Moved Permanently", ""},
      {"300 Multiple Choices", "Location: /elsewhere\r\n"},
      {"304 Not Modified", ""},
      // An empty Location leads back to the same URL; it is no Location.
      {"302 Found", "Location: \r\n"},
      {"307 Temporary Redirect", "Location:   \t \r\n"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(std::string(row.status) + " with " + row.headers);
    RawServer server([&](const RawRequest&, RawConnection& connection) {
      // Sends a valid status document along, which must not be shown as a result when the status
      // is not 200.
      connection.send(httpResponse(row.status, statusBody, row.headers));
    });
    std::string message = "API returned HTTP ";
    const std::string_view status = row.status;
    // Splits "302 Found" into "302" and, past the space, "Found", giving "API returned HTTP 302
    // (Found); expected HTTP 200".
    message.append(status.substr(0, 3)).append(" (").append(status.substr(4));
    EXPECT_EQ(statusFrom(server), failure(message.append("); expected HTTP 200")));
    EXPECT_EQ(server.requests().size(), 1u);
  }
}

TEST(HostileExchange, OnlyTheFirstLineOfAHeaderBlockIsItsStatusLine) {
  struct Case {
    const char* name;
    std::string head;
    Outcome expected;
  };
  // In the first three rows "HTTP/1.1 200 OK: x" and its like are header lines with an odd name,
  // so the status above them stands. In the last two a blank line ends the interim head, and the
  // next head brings the status that counts.
  const Case cases[] = {
      {"a 404 with a header line that reads like a 200",
       "HTTP/1.1 404 Not Found\r\nHTTP/1.1 200 OK: x\r\n",
       failure("API returned HTTP 404 (Not Found); expected HTTP 200")},
      {"a 500 with a header line that reads like a 200",
       "HTTP/1.1 500 Internal Server Error\r\nHTTP/1.1 200 OK: x\r\n",
       failure("API returned HTTP 500 (Internal Server Error); expected HTTP 200")},
      {"a 200 with a header line that reads like a redirect",
       "HTTP/1.1 200 OK\r\nHTTP/1.1 302 Found: x\r\nLocation: /elsewhere\r\n", statusShown},
      {"an interim 100 before the 200", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n",
       statusShown},
      {"an interim 103 with headers before a 404",
       "HTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\nHTTP/1.1 404 Not Found\r\n",
       failure("API returned HTTP 404 (Not Found); expected HTTP 200")},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    RawServer server([&](const RawRequest&, RawConnection& connection) {
      // Completes the last head in the row, so after an interim response the length and body
      // belong to the final one.
      connection.send(row.head + "Content-Length: " + std::to_string(statusBody.size()) +
                      "\r\nConnection: close\r\n\r\n" + statusBody);
    });
    EXPECT_EQ(statusFrom(server), row.expected);
    // Shows that the Location next to a 200 was not followed, and that an interim response did not
    // cause a second request.
    EXPECT_EQ(server.requests().size(), 1u);
  }
}

TEST(HostileExchange, AnUnaskedForSwitchOfProtocolsIsTheFinalStatus) {
  const std::string head =
      "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n";
  const Outcome switched =
      failure("API returned HTTP 101 (Switching Protocols); expected HTTP 200");
  struct Case {
    const char* name;
    std::string after;
  };
  // The explicit length of 9 keeps the zero byte and the 0xFF after it; without it the string
  // would end after "hello". The last row checks that a 200 following the 101 is not taken for the
  // final status, as it would be after a 100.
  const Case cases[] = {
      {"and nothing after it", ""},
      {"and bytes of another protocol", std::string("\x81\x05hello\x00\xff", 9)},
      {"and a whole 200 response", okResponse(statusBody)},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    RawServer server(
        [&](const RawRequest&, RawConnection& connection) { connection.send(head + row.after); });
    EXPECT_EQ(statusFrom(server), switched);
    EXPECT_EQ(server.requests().size(), 1u);
  }
  {
    SCOPED_TRACE("and bytes that keep coming");
    RawServer server([&](const RawRequest&, RawConnection& connection) {
      if (!connection.send(head)) return;
      // Goes on until the client closes the connection, with a short pause so that the bytes
      // trickle in rather than flood.
      while (connection.send("\x81\x01x"))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(statusFrom(server), switched);
    // The status is final once its head has ended: nothing after it is waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  }
}

}  // namespace
}  // namespace pv::hostile
