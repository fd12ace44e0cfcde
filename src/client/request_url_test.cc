/*
 * Pins down what recordingsURL makes of an invocation: the parts of the URL and its full text
 * where the base URL is accepted, the exact message where it is refused. Two small builders make
 * the invocations, and two tables hold the cases, one for each outcome. A loop over each table
 * names the row in the trace, so a failure can be found among the many. No request is sent; the
 * tests look only at the returned Url or Error.
 */
#include "client/request_url.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace pv {
namespace {

// The constants in request_url.cc are local to that file, so both messages are repeated here. A
// change of wording has to be made in both places.
constexpr const char* kInvalid =
    "invalid base URL; use an absolute HTTP(S) URL without credentials, query, or fragment";
constexpr const char* kRemote =
    "remote hosts require https://; plain HTTP is allowed only for loopback hosts";
// The fixed part that requestPath puts between the base path and the recording id.
constexpr const char* kRecordings = "/pardenvale/open/v1/recordings";

// The recording id and the query stay empty, so the URL depends on the base URL alone.
Invocation list(std::string baseUrl) {
  Invocation invocation;
  invocation.command = Command::list;
  invocation.baseUrl = std::move(baseUrl);
  return invocation;
}

// The base URL has no path of its own, so only the id and the command's suffix shape the result.
Invocation withRecording(Command command, std::string recordingId) {
  Invocation invocation = list("https://192.0.2.10");
  invocation.command = command;
  invocation.recordingId = std::move(recordingId);
  return invocation;
}

struct Accepted {
  Invocation invocation;
  // The host with its port. For https it keeps its spelling, even the bare colon of "LocalHost:".
  // For http a localhost name is rebuilt: "LocalHost:8080" gives "localhost:8080", and
  // "localhost:" loses its colon because the port is empty. The spelling with the long s (U+017F)
  // counts as localhost too, since that letter folds to "s".
  std::string host;
  // The path in escaped form. basePath drops the trailing slashes and then at most one
  // "/pardenvale", so "/x/pardenvale/pardenvale" leaves "/x/pardenvale" before the fixed part is
  // added. The match is by exact bytes, slash included, so "/PARDENVALE" and "/xpardenvale" stay
  // whole.
  std::string rawPath;
  // The decoded rawPath, in which an escaped slash can no longer be told from a separator. This
  // explains the row "/a%2Fb c/": its bare space makes the raw form invalid, so escapePath starts
  // from the decoded "/a/b c" and the result is "/a/b%20c".
  std::string path;
  // The encoded pairs without the leading "?".
  std::string rawQuery;
  std::string text;
};

TEST(RecordingsUrl, JoinsTheBasePathEndpointEscapedIdAndQuery) {
  const std::string recordings = kRecordings;
  Invocation fullList = list("https://192.0.2.10");
  // The keys are listed out of order on purpose: the map sorts them, so the expected text runs
  // from "page" to "status".
  fullList.query = {
      {"status", {"failed"}}, {"sourceType", {"youtube"}}, {"pageSize", {"20"}}, {"page", {"1"}}};
  // A space in a query value becomes "+", while in a recording id or a base path it becomes "%20".
  Invocation pageAndStatus = list("https://192.0.2.10");
  pageAndStatus.query = {{"status", {"in progress"}}, {"page", {"2"}}};
  // A bare "&" or "=" would split the query, and a bare "+" would read as a space, so all three
  // must be escaped. The second key has a space and an empty value, which still yields
  // "source+type="; it comes first because "o" sorts before "t".
  Invocation oddQuery = list("https://192.0.2.10");
  oddQuery.query = {{"status", {"a&b=c+d/\xC3\xA9"}}, {"source type", {""}}};
  Invocation includeWords = withRecording(Command::detail, "r1");
  includeWords.query = {{"includeWords", {"true"}}};

  // Rows are filled by position in the order of Accepted's fields, so a field added or moved there
  // affects each row. In the id "r1;x?y#z%+" the "+" stays bare, because in a path it stands for
  // itself, while the other marks are escaped to keep the id one segment.
  const std::vector<Accepted> cases = {
      // The base path: trailing "/" and one final "/pardenvale" removed.
      {list("https://192.0.2.10"), "192.0.2.10", recordings, recordings, "",
       "https://192.0.2.10" + recordings},
      {list("https://192.0.2.10/"), "192.0.2.10", recordings, recordings, "",
       "https://192.0.2.10" + recordings},
      {list("https://192.0.2.10/api/v2///"), "192.0.2.10", "/api/v2" + recordings,
       "/api/v2" + recordings, "", "https://192.0.2.10/api/v2" + recordings},
      {list("https://192.0.2.10/pardenvale/"), "192.0.2.10", recordings, recordings, "",
       "https://192.0.2.10" + recordings},
      {list("https://192.0.2.10/x/pardenvale/pardenvale"), "192.0.2.10",
       "/x/pardenvale" + recordings, "/x/pardenvale" + recordings, "",
       "https://192.0.2.10/x/pardenvale" + recordings},
      {list("https://192.0.2.10/PARDENVALE"), "192.0.2.10", "/PARDENVALE" + recordings,
       "/PARDENVALE" + recordings, "", "https://192.0.2.10/PARDENVALE" + recordings},
      {list("https://192.0.2.10/xpardenvale"), "192.0.2.10", "/xpardenvale" + recordings,
       "/xpardenvale" + recordings, "", "https://192.0.2.10/xpardenvale" + recordings},
      // A valid escaped base path stays as written; any other is escaped anew.
      {list("https://192.0.2.10/a%2Fb/"), "192.0.2.10", "/a%2Fb" + recordings, "/a/b" + recordings,
       "", "https://192.0.2.10/a%2Fb" + recordings},
      {list("https://192.0.2.10/a%2fb;v=1/"), "192.0.2.10", "/a%2fb;v=1" + recordings,
       "/a/b;v=1" + recordings, "", "https://192.0.2.10/a%2fb;v=1" + recordings},
      {list("https://192.0.2.10/a b/"), "192.0.2.10", "/a%20b" + recordings, "/a b" + recordings,
       "", "https://192.0.2.10/a%20b" + recordings},
      {list("https://192.0.2.10/a%2Fb c/"), "192.0.2.10", "/a/b%20c" + recordings,
       "/a/b c" + recordings, "", "https://192.0.2.10/a/b%20c" + recordings},
      {list("https://192.0.2.10/#"), "192.0.2.10", recordings, recordings, "",
       "https://192.0.2.10" + recordings},
      // https keeps scheme case folded and the host exactly as written.
      {list("HTTPS://192.0.2.10"), "192.0.2.10", recordings, recordings, "",
       "https://192.0.2.10" + recordings},
      {list("https://192.0.2.10:8080"), "192.0.2.10:8080", recordings, recordings, "",
       "https://192.0.2.10:8080" + recordings},
      {list("https://LocalHost:/"), "LocalHost:", recordings, recordings, "",
       "https://LocalHost:" + recordings},
      {list("https://api.pardenvale.com"), "api.pardenvale.com", recordings, recordings, "",
       "https://api.pardenvale.com" + recordings},
      // http: "localhost" in any case variant is pinned to lower case.
      {list("http://LocalHost:8080/base"), "localhost:8080", "/base" + recordings,
       "/base" + recordings, "", "http://localhost:8080/base" + recordings},
      {list("http://localhost:/"), "localhost", recordings, recordings, "",
       "http://localhost" + recordings},
      {list("http://LOCALHOST"), "localhost", recordings, recordings, "",
       "http://localhost" + recordings},
      {list("http://localho\xC5\xBFt:9000"), "localhost:9000", recordings, recordings, "",
       "http://localhost:9000" + recordings},
      {list("http://lOcAlHoSt:80"), "localhost:80", recordings, recordings, "",
       "http://localhost:80" + recordings},
      // http: a loopback IP literal stays as written, port included.
      {list("http://127.0.0.2:9000"), "127.0.0.2:9000", recordings, recordings, "",
       "http://127.0.0.2:9000" + recordings},
      {list("http://[::1]:9000"), "[::1]:9000", recordings, recordings, "",
       "http://[::1]:9000" + recordings},
      {list("http://[::ffff:127.0.0.1]:9000"), "[::ffff:127.0.0.1]:9000", recordings, recordings,
       "", "http://[::ffff:127.0.0.1]:9000" + recordings},
      {list("http://[0:0:0:0:0:0:0:1%25lo]:"), "[0:0:0:0:0:0:0:1%25lo]:", recordings, recordings,
       "", "http://[0:0:0:0:0:0:0:1%25lo]:" + recordings},
      // The recording id as one escaped path segment, and "/status".
      {withRecording(Command::detail, "a/b c"), "192.0.2.10", recordings + "/a%2Fb%20c",
       recordings + "/a/b c", "", "https://192.0.2.10" + recordings + "/a%2Fb%20c"},
      {withRecording(Command::detail, "\xC3\xBC"), "192.0.2.10", recordings + "/%C3%BC",
       recordings + "/\xC3\xBC", "", "https://192.0.2.10" + recordings + "/%C3%BC"},
      {withRecording(Command::status, "r1"), "192.0.2.10", recordings + "/r1/status",
       recordings + "/r1/status", "", "https://192.0.2.10" + recordings + "/r1/status"},
      {withRecording(Command::status, "r1;x?y#z%+"), "192.0.2.10",
       recordings + "/r1%3Bx%3Fy%23z%25+/status", recordings + "/r1;x?y#z%+/status", "",
       "https://192.0.2.10" + recordings + "/r1%3Bx%3Fy%23z%25+/status"},
      // The query: keys in byte order, form escaping, no "?" when empty.
      {fullList, "192.0.2.10", recordings, recordings,
       "page=1&pageSize=20&sourceType=youtube&status=failed",
       "https://192.0.2.10" + recordings + "?page=1&pageSize=20&sourceType=youtube&status=failed"},
      {pageAndStatus, "192.0.2.10", recordings, recordings, "page=2&status=in+progress",
       "https://192.0.2.10" + recordings + "?page=2&status=in+progress"},
      {oddQuery, "192.0.2.10", recordings, recordings, "source+type=&status=a%26b%3Dc%2Bd%2F%C3%A9",
       "https://192.0.2.10" + recordings + "?source+type=&status=a%26b%3Dc%2Bd%2F%C3%A9"},
      {includeWords, "192.0.2.10", recordings + "/r1", recordings + "/r1", "includeWords=true",
       "https://192.0.2.10" + recordings + "/r1?includeWords=true"},
  };
  for (const Accepted& want : cases) {
    SCOPED_TRACE(std::string(commandName(want.invocation.command)) + " " +
                 want.invocation.recordingId + " " + want.invocation.baseUrl);
    auto url = recordingsURL(want.invocation);
    // A fatal check, since the lines below read the Url through the result.
    ASSERT_TRUE(url.ok()) << url.error().message();
    EXPECT_EQ(url->host, want.host);
    EXPECT_EQ(url->rawPath, want.rawPath);
    EXPECT_EQ(url->path, want.path);
    EXPECT_EQ(url->rawQuery, want.rawQuery);
    EXPECT_EQ(url->toString(), want.text);
    EXPECT_EQ(url->scheme, want.text.substr(0, want.text.find(':')));
    // What a base URL may not carry must not turn up in the result either.
    EXPECT_FALSE(url->hasUserInfo);
    EXPECT_TRUE(url->opaque.empty());
    EXPECT_TRUE(url->fragment.empty());
    EXPECT_FALSE(url->forceQuery);
  }
}

TEST(RecordingsUrl, RefusesBaseUrlsOutsideThePolicy) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      // Not an absolute http(s) URL without credentials, query or fragment.
      {"https://user@192.0.2.10", kInvalid},
      {"https://@192.0.2.10", kInvalid},
      {"https://user:pw@192.0.2.10/", kInvalid},
      {"https://192.0.2.10/?", kInvalid},
      {"https://192.0.2.10/?a=1", kInvalid},
      {"https://192.0.2.10/#top", kInvalid},
      {"https://192.0.2.10/?#top", kInvalid},
      {"ftp://192.0.2.10", kInvalid},
      {"192.0.2.10/api", kInvalid},
      {"https:192.0.2.10", kInvalid},
      {"https:", kInvalid},
      {"https://:443", kInvalid},
      {"https://", kInvalid},
      {"https:///api", kInvalid},
      {"http://[]:80", kInvalid},
      {"", kInvalid},
      {" https://192.0.2.10", kInvalid},
      {"https://192.0.2.10 ", kInvalid},
      {"https://192.0.2.10/ ", kInvalid},
      {"https://192.0.2.10\t", kInvalid},
      {"https://192.0.2.10:80a", kInvalid},
      {"https://192.0.2.10/%zz", kInvalid},
      {"https://exa mple.com", kInvalid},
      // These tests come before the http host policy.
      {"http://user@localhost", kInvalid},
      {"http://192.0.2.10/?", kInvalid},
      // Plain http to anything but localhost or a loopback IP literal.
      {"http://192.0.2.10", kRemote},
      {"http://0.0.0.0", kRemote},
      {"http://127.000.000.001", kRemote},
      {"http://127.1", kRemote},
      {"http://127x0x0x1:8080", kRemote},
      {"http://127-0-0-1", kRemote},
      {"http://2130706433", kRemote},
      {"http://[::2]", kRemote},
      {"http://[::]:80", kRemote},
      {"http://[fe80::1%25en0]", kRemote},
      {"http://[::ffff:192.0.2.10]", kRemote},
      {"http://example.com", kRemote},
      {"http://localhost.", kRemote},
      {"http://localhost.example.com", kRemote},
      {"http://my-localhost", kRemote},
      {"HTTP://198.51.100.7:8080/api", kRemote},
  };
  for (const auto& [baseUrl, message] : cases) {
    SCOPED_TRACE(baseUrl);
    // The list command will do for all rows, because the base URL is judged before the command is
    // looked at.
    auto url = recordingsURL(list(baseUrl));
    ASSERT_FALSE(url.ok());
    EXPECT_EQ(url.error().message(), message);
  }
}

}  // namespace
}  // namespace pv
