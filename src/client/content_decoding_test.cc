/*
 * Compresses known text, feeds it back in pieces of chosen sizes and checks what comes out
 * together with how the reading ended. The GzipSource tests cover whole, cut short, damaged and
 * failing input, and expect the bytes decoded before a failure to be kept. The DecodedBody tests
 * cover which headers lead to decoding at all. Nearly all of this goes through drain, which reads
 * until the end or the first error.
 */
#include "client/content_decoding.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "testing/gzip.h"
#include "testing/piece_source.h"

namespace pv {
namespace {

using testing::gzip;
using testing::PieceSource;

// Everything a source gave, and the error that ended it, if any.
struct Drained {
  std::string text;
  std::optional<Error> error;
};

// Keeps the text gathered before an error, so a test can check both. `readSize` must be above 0,
// or a count of 0 would not mean the end.
Drained drain(ByteSource& source, std::size_t readSize) {
  Drained drained;
  std::string buffer(readSize, '\0');
  while (true) {
    Result<std::size_t> count = source.read(buffer.data(), buffer.size());
    if (!count.ok()) {
      drained.error = count.error();
      return drained;
    }
    if (*count == 0) return drained;
    // Only the first `*count` bytes are new; the rest of the buffer may be left over from an
    // earlier read.
    drained.text.append(buffer, 0, *count);
  }
}

// `piece` sets how the compressed bytes arrive and `readSize` how much room each read offers, so
// the two sides can be varied apart.
Drained gunzip(std::string compressed, std::size_t piece = 4096, std::size_t readSize = 4096) {
  GzipSource source(std::make_unique<PieceSource>(std::move(compressed), piece));
  return drain(source, readSize);
}

// Runs to just over 300,000 bytes, so even reads of 65536 take several calls. The lines are
// numbered, so a lost or repeated stretch would change the text.
std::string sampleText() {
  std::string text;
  for (int line = 0; text.size() < 300'000; ++line) {
    text +=
        R"({"word":"w)" + std::to_string(line) + R"(","start":)" + std::to_string(line * 7) + "}\n";
  }
  return text;
}

TEST(GzipSource, GivesBackWhatWasCompressedWhateverThePieces) {
  const std::string text = sampleText();
  const std::string oneMember = gzip(text);
  // The split at 1000 bytes makes the reader finish one member and start the next within a single
  // body.
  const std::string twoMembers = gzip(text.substr(0, 1000)) + gzip(text.substr(1000));
  struct Case {
    std::size_t piece;
    std::size_t readSize;
  };
  // One-byte pieces force a refill for every compressed byte, and one-byte reads leave input
  // waiting between calls. Pieces of 1 << 20 exceed the 64 KiB that GzipSource asks for at a time.
  for (Case row : {Case{1, 4096}, Case{7, 3}, Case{4096, 1}, Case{1 << 20, 65536}}) {
    SCOPED_TRACE(std::to_string(row.piece) + "-byte pieces, " + std::to_string(row.readSize) +
                 "-byte reads");
    for (const std::string* compressed : {&oneMember, &twoMembers}) {
      Drained drained = gunzip(*compressed, row.piece, row.readSize);
      ASSERT_FALSE(drained.error) << drained.error->message();
      // Compared as a condition so that a failure prints two sizes rather than the whole text.
      EXPECT_TRUE(drained.text == text) << drained.text.size() << " of " << text.size();
    }
  }
}

TEST(GzipSource, FailsWhereTheStreamStopsAfterTheBytesBeforeIt) {
  const std::string text = R"({"code":"OK","data":{"recordingId":"r1","state":"done"}})";
  const std::string whole = gzip(text);
  // Covers every shorter length, from the empty body to one that lacks only its last byte.
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    SCOPED_TRACE("cut after " + std::to_string(cut) + " of " + std::to_string(whole.size()));
    Drained drained = gunzip(whole.substr(0, cut), 1, 1);
    EXPECT_TRUE(drained.error);
    // How much decodes before the cut varies, so the output need only be a correct beginning of
    // the text.
    EXPECT_EQ(drained.text, text.substr(0, drained.text.size()));
  }
  // Flushed, every byte decodes before the stream is found to stop short.
  Drained flushed = gunzip(testing::gzipWithoutEnd(text));
  EXPECT_EQ(flushed.text, text);
  EXPECT_TRUE(flushed.error);
}

TEST(GzipSource, FailsOnDamageOrBytesThatFollowTheLastMember) {
  const std::string whole = gzip("a body that is compressed");
  std::string badChecksum = whole;
  // A gzip member ends with a 4-byte CRC and a 4-byte length. The eighth byte from the end is thus
  // the first of the CRC, and the fourth from the end the first of the length.
  badChecksum[whole.size() - 8] ^= 0x01;
  std::string badLength = whole;
  badLength[whole.size() - 4] ^= 0x01;
  std::string badHeader = whole;
  badHeader[0] = 'x';
  // The last two entries hold an intact member with bytes after it. A lone newline is too short to
  // be a header and counts as a member cut short, while eight zero bytes are rejected as a bad
  // header.
  for (const std::string& damaged :
       {badChecksum, badLength, badHeader, whole + "\n", whole + std::string(8, '\0')}) {
    SCOPED_TRACE(damaged.size());
    EXPECT_TRUE(gunzip(damaged).error);
  }
}

TEST(GzipSource, PassesTheSourcesErrorOnAfterTheBytesBeforeIt) {
  const Error timedOut("the body ran out of time");
  const std::string text = sampleText();
  const std::string compressed = gzip(text);
  // Half of the compressed data arrives before the source fails. The error is wrapped to show that
  // its identity survives both the wrapping and the decoder.
  GzipSource source(std::make_unique<PieceSource>(compressed.substr(0, compressed.size() / 2), 4096,
                                                  timedOut.wrap("reading the body")));
  Drained drained = drain(source, 4096);
  ASSERT_TRUE(drained.error);
  EXPECT_TRUE(drained.error->is(timedOut));
  // Without this, the prefix check below would also pass when nothing had been decoded.
  EXPECT_GT(drained.text.size(), 0u);
  EXPECT_EQ(drained.text, text.substr(0, drained.text.size()));
}

// `text` as a response coded with `coding` carries it.
std::string encoded(ContentCoding coding, const std::string& text) {
  // There is no default case, so a compiler that warns about unhandled enumerators points here
  // when a coding is added.
  switch (coding) {
    case ContentCoding::gzip:
      return gzip(text);
  }
  return text;
}

TEST(DecodedBody, EveryNameInTheTableIsDecodedAndOnlyTheOfferedOnesAreSent) {
  // Pins the value actually sent, while the comparison after the loop checks it against the
  // table's offered rows.
  EXPECT_EQ(acceptedEncodings(), "gzip");
  const std::string text = "the body";
  std::string offered;
  for (const ContentCodingName& row : kContentCodingNames) {
    SCOPED_TRACE(row.name);
    if (row.offered) offered += std::string(offered.empty() ? "" : ", ") + std::string(row.name);
    EXPECT_EQ(contentCodingNamed(row.name), row.coding);
    HttpHeaders headers;
    // Each row is decoded under its own name, whether offered or not, so `x-gzip` must work
    // although requests never mention it.
    headers.add("Content-Encoding", std::string(row.name));
    std::unique_ptr<ByteSource> body =
        decodedBody(headers, std::make_unique<PieceSource>(encoded(row.coding, text), 4096));
    Drained drained = drain(*body, 4096);
    ASSERT_FALSE(drained.error) << drained.error->message();
    EXPECT_EQ(drained.text, text);
  }
  EXPECT_EQ(acceptedEncodings(), offered);
  EXPECT_EQ(contentCodingNamed("br"), std::nullopt);
}

TEST(DecodedBody, DecodesGzipAndNoOtherCoding) {
  const std::string text = "the body";
  const std::string compressed = gzip(text);
  struct Case {
    const char* name;
    std::vector<HttpHeader> headers;
    bool decoded;
  };
  // `identity` does not count as a coding, so `identity , gzip` leaves one and is decoded. `gzip,
  // gzip` leaves two and is not, and separate header lines count the same as one list.
  const Case cases[] = {
      {"no Content-Encoding", {}, false},
      {"gzip", {{"Content-Encoding", "gzip"}}, true},
      {"GZip, name and value in any case", {{"content-encoding", "GZip"}}, true},
      {"x-gzip", {{"Content-Encoding", "x-gzip"}}, true},
      {"identity and gzip", {{"Content-Encoding", " identity , gzip "}}, true},
      {"gzip on one line, identity on another",
       {{"Content-Encoding", "gzip"}, {"Content-Encoding", "identity"}},
       true},
      {"identity", {{"Content-Encoding", "identity"}}, false},
      {"br", {{"Content-Encoding", "br"}}, false},
      {"gzip twice", {{"Content-Encoding", "gzip, gzip"}}, false},
      {"gzip then br", {{"Content-Encoding", "gzip"}, {"Content-Encoding", "br"}}, false},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    HttpHeaders headers;
    for (const HttpHeader& header : row.headers) headers.add(header.name, header.value);
    // The body is the same gzip data in each row, whatever the headers claim. A row that is not
    // decoded must therefore give back the compressed bytes unchanged and without an error.
    std::unique_ptr<ByteSource> body =
        decodedBody(headers, std::make_unique<PieceSource>(compressed, 4096));
    Drained drained = drain(*body, 4096);
    ASSERT_FALSE(drained.error) << drained.error->message();
    EXPECT_EQ(drained.text, row.decoded ? text : compressed);
  }
}

}  // namespace
}  // namespace pv
