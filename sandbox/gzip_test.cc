/*
 * Checks compression by inflating the result with zlib and comparing it with the input, and checks
 * the header reading with a table of values.
 */
#include "gzip.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace pv::sandbox {
namespace {

// Inflates one gzip member with zlib, the way an HTTP client would.
std::string gunzip(const std::string& compressed) {
  z_stream stream{};
  EXPECT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
  std::string out;
  char buffer[4096];
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = static_cast<uInt>(compressed.size());
  int result = Z_OK;
  // Each pass empties the buffer into the output, so the text may be far longer than 4096 bytes.
  // Any result but Z_OK ends the loop, so damaged input stops it as well as the end of the stream
  // does.
  while (result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    result = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - stream.avail_out);
  }
  EXPECT_EQ(result, Z_STREAM_END);
  inflateEnd(&stream);
  return out;
}

TEST(GzipCompress, RoundTripsThroughAGzipDecoder) {
  std::string large;
  // Over 400,000 bytes of repetitive text, which needs many passes of the inflating loop.
  for (int i = 0; i < 20000; ++i) large += "{\"startMs\": " + std::to_string(i * 400) + "},\n";
  for (const std::string& text : {std::string(), std::string("{}"), large}) {
    SCOPED_TRACE(text.size());
    std::string compressed = gzipCompress(text);
    // A gzip member has a header of at least 10 bytes and a trailer of 8, even for empty text.
    ASSERT_GE(compressed.size(), 18u);
    EXPECT_EQ(compressed.substr(0, 2), "\x1f\x8b");  // the gzip magic number
    EXPECT_EQ(gunzip(compressed), text);
  }
  EXPECT_LT(gzipCompress(large).size(), large.size() / 5);
}

TEST(AcceptsGzip, ReadsTheCodingsOfAnAcceptEncodingHeader) {
  struct Case {
    std::string header;
    bool accepted;
  };
  // A lower q-value than another coding's still accepts gzip, and a name that merely contains
  // "gzip" does not.
  const Case cases[] = {
      {"", false},
      {"gzip", true},
      {"deflate, gzip", true},
      {"GZIP", true},
      {"br;q=1.0, gzip;q=0.5", true},
      {"gzip;q=0", false},
      {"gzip; q=0.000", false},
      {"*", true},
      {"identity", false},
      {"x-gzip-like", false},
      {"deflate, br", false},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.header);
    EXPECT_EQ(acceptsGzip(row.header), row.accepted);
  }
}

}  // namespace
}  // namespace pv::sandbox
