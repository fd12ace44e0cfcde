/*
 * Checks the parsing of response heads and the reading of their coding headers against tables of
 * named rows. One test feeds raw header lines to a ResponseHeadReader and compares the head it
 * ends up with. The other two skip the reader: they build HttpHeaders straight from name and value
 * pairs and pass them to contentCodings and checkTransferCoding, so a parsing fault cannot hide or
 * cause a failure there. Pairs in a plain vector serve as the common form for input and
 * expectation, since they keep order, repeats and spelling.
 */
#include "client/response_head.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace pv {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// Flattens the headers into pairs that can be compared with == and printed by gtest on a mismatch.
// Names are taken as stored, so "Content-Encoding" and "content-encoding" count as different here.
Fields fieldsOf(const HttpHeaders& headers) {
  Fields fields;
  for (const HttpHeader& header : headers.all()) fields.emplace_back(header.name, header.value);
  return fields;
}

// The reverse of fieldsOf: adds the pairs one by one, so a name given twice stands for two header
// lines, as in the rows that put gzip on one line and a second coding on the next.
HttpHeaders headersOf(const Fields& fields) {
  HttpHeaders headers;
  for (const auto& [name, value] : fields) headers.add(name, value);
  return headers;
}

TEST(ResponseHeadReader, ReadsTheFinalHeadFromItsLines) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    // Whether the final head has ended after the last line. Where this is false, the expected
    // values below it are fillers that are not compared.
    bool complete;
    int status;
    std::string protocol;
    Fields fields;
  };
  const Case cases[] = {
      {"a 200 with its line ends",
       {"HTTP/1.1 200 OK\r\n", "Content-Type: application/json\r\n", "\r\n"},
       true,
       200,
       "HTTP/1.1",
       {{"Content-Type", "application/json"}}},
      {"lines without their ends",
       {"HTTP/1.1 200 OK", "A: b", ""},
       true,
       200,
       "HTTP/1.1",
       {{"A", "b"}}},
      {"an HTTP/2 status line without a phrase",
       {"HTTP/2 404 \r\n", "\r\n"},
       true,
       404,
       "HTTP/2",
       {}},
      {"a header line that reads like a status line",
       {"HTTP/1.1 404 Not Found", "HTTP/1.1 200 OK: x", ""},
       true,
       404,
       "HTTP/1.1",
       {{"HTTP/1.1 200 OK", "x"}}},
      {"an interim 100 before the 200",
       {"HTTP/1.1 100 Continue", "", "HTTP/1.1 200 OK", ""},
       true,
       200,
       "HTTP/1.1",
       {}},
      {"an interim 103's fields are not the final head's",
       {"HTTP/1.1 103 Early Hints", "Link: </a>", "", "HTTP/1.1 404 Not Found", "X: y", ""},
       true,
       404,
       "HTTP/1.1",
       {{"X", "y"}}},
      {"an unasked-for 101 is final",
       {"HTTP/1.1 101 Switching Protocols", "Upgrade: websocket", ""},
       true,
       101,
       "HTTP/1.1",
       {{"Upgrade", "websocket"}}},
      {"an interim head alone", {"HTTP/1.1 103 Early Hints", "Link: </a>", ""}, false, 0, "", {}},
      {"a head without its blank line", {"HTTP/1.1 200 OK", "A: b"}, false, 0, "", {}},
      {"a status code that is no number", {"HTTP/1.1 2x0 OK", ""}, false, 0, "", {}},
      {"a status line without a code", {"HTTP/1.1", ""}, false, 0, "", {}},
      {"trailers after the final head",
       {"HTTP/1.1 200 OK", "", "X-Trailer: t", ""},
       true,
       200,
       "HTTP/1.1",
       {}},
      {"folded lines neither join the field before them nor stand alone",
       {"HTTP/1.1 200 OK", "X-A: one", " two", "\tX-B: three", ""},
       true,
       200,
       "HTTP/1.1",
       {{"X-A", "one"}}},
      {"repeated fields each kept, in order",
       {"HTTP/1.1 200 OK", "Content-Encoding: gzip", "content-encoding: br", ""},
       true,
       200,
       "HTTP/1.1",
       {{"Content-Encoding", "gzip"}, {"content-encoding", "br"}}},
      {"blanks around values trimmed, lines without a colon dropped",
       {"HTTP/1.1 200 OK", "A:  b \t", "Empty:", "no colon here", "Name : v", ""},
       true,
       200,
       "HTTP/1.1",
       {{"A", "b"}, {"Empty", ""}, {"Name ", "v"}}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // A fresh reader for each row, because position and head carry over from line to line; that
    // carrying over is what the interim and trailer rows exercise.
    ResponseHeadReader reader;
    for (const std::string& line : row.lines) reader.take(line);
    // An assertion rather than an expectation: a mismatch ends the whole test, and the head is not
    // examined in a state the row did not foresee.
    ASSERT_EQ(reader.complete(), row.complete);
    // An unfinished head may be partly filled. After "HTTP/1.1 200 OK" and "A: b" without a blank
    // line the status line has already been taken, so comparing with the row's 0 and empty fields
    // would be wrong.
    if (!row.complete) continue;
    EXPECT_EQ(reader.head().status, row.status);
    EXPECT_EQ(reader.head().protocol, row.protocol);
    // Order, count and exact spelling all matter: "Name : v" must give the name "Name " with its
    // blank, while the value loses the blanks around it.
    EXPECT_EQ(fieldsOf(reader.head().headers), row.fields);
  }
}

TEST(ContentCodings, JoinsTheListsOfEveryLineInOrderWithoutIdentity) {
  struct Case {
    const char* name;
    Fields fields;
    // Views of string literals, which outlive the test, so the rows need no storage of their own.
    std::vector<std::string_view> codings;
  };
  const Case cases[] = {
      {"no Content-Encoding", {{"Content-Type", "text/plain"}}, {}},
      {"gzip", {{"Content-Encoding", "gzip"}}, {"gzip"}},
      {"the name in any case", {{"content-ENCODING", "x-gzip"}}, {"x-gzip"}},
      {"identity and blanks", {{"Content-Encoding", " identity , gzip "}}, {"gzip"}},
      {"identity in capitals", {{"Content-Encoding", "IDENTITY"}}, {}},
      {"empty items", {{"Content-Encoding", ", gzip,,"}}, {"gzip"}},
      {"the same coding twice", {{"Content-Encoding", "gzip, gzip"}}, {"gzip", "gzip"}},
      {"one coding on each of two lines",
       {{"Content-Encoding", "gzip"}, {"Content-Encoding", "br"}},
       {"gzip", "br"}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // Kept in a local because the codings returned are views into these headers and must stay
    // valid through the comparison.
    HttpHeaders headers = headersOf(row.fields);
    // Compares the text of the views, in order and with repeats: "gzip, gzip" has to give two
    // items, and " identity , gzip " just "gzip".
    EXPECT_EQ(contentCodings(headers), row.codings);
  }
}

TEST(TransferCoding, AcceptsChunkedAloneOrNoCoding) {
  struct Case {
    const char* name;
    Fields fields;
    bool accepted;
    // Rows that leave this out are checked as a 200, the one status whose transfer coding can be
    // refused. The rows at the end set another status to show that a coding refused on a 200 then
    // passes.
    int status = 200;
  };
  const Case cases[] = {
      {"no Transfer-Encoding", {{"Content-Length", "5"}}, true},
      {"chunked", {{"Transfer-Encoding", "chunked"}}, true},
      {"chunked in any case", {{"transfer-encoding", "CHUNKED"}}, true},
      {"chunked among empty items", {{"Transfer-Encoding", " , chunked ,"}}, true},
      // An empty list names no coding, as if the field were absent.
      {"an empty value", {{"Transfer-Encoding", ""}}, true},
      {"an empty value beside a length",
       {{"Transfer-Encoding", ""}, {"Content-Length", "5"}},
       true},
      {"only empty items", {{"Transfer-Encoding", " , ,"}}, true},
      {"an empty line beside gzip",
       {{"Transfer-Encoding", ""}, {"Transfer-Encoding", "gzip"}},
       false},
      {"gzip before chunked", {{"Transfer-Encoding", "gzip, chunked"}}, false},
      {"gzip and chunked on two lines",
       {{"Transfer-Encoding", "gzip"}, {"Transfer-Encoding", "chunked"}},
       false},
      {"identity before chunked", {{"Transfer-Encoding", "identity, chunked"}}, false},
      {"identity alone", {{"Transfer-Encoding", "identity"}}, false},
      {"chunked twice", {{"Transfer-Encoding", "chunked, chunked"}}, false},
      {"a coding with parameters", {{"Transfer-Encoding", "chunked;q=1"}}, false},
      // Only a 200's body is read; any other status is the answer as it is.
      {"gzip before chunked on a 304", {{"Transfer-Encoding", "gzip, chunked"}}, true, 304},
      {"gzip before chunked on a 404", {{"Transfer-Encoding", "gzip, chunked"}}, true, 404},
      {"gzip alone on a 204", {{"Transfer-Encoding", "gzip"}}, true, 204},
      {"a coding with parameters on a 500", {{"Transfer-Encoding", "chunked;q=1"}}, true, 500},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // Only status and fields vary between rows; the protocol is the same throughout.
    Status checked =
        checkTransferCoding(ResponseHead{row.status, "HTTP/1.1", headersOf(row.fields)});
    EXPECT_EQ(checked.ok(), row.accepted);
    // The error is read only after a failure. A row accepted against expectation is already
    // reported by the check above, and has no message to compare.
    if (!checked.ok()) {
      EXPECT_EQ(checked.error().message(),
                "HTTP response uses a transfer coding that was not asked for");
    }
  }
}

}  // namespace
}  // namespace pv
