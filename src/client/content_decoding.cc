/*
 * Chooses from the response headers whether a body needs decompressing, and wraps it in a reader
 * that does so piece by piece. Bytes flow from the wrapped source into a fixed input buffer,
 * through zlib, and straight into the caller's buffer. The zlib stream keeps unread input between
 * reads, so a call picks up where the last one stopped. Accept-Encoding and the choice of decoder
 * draw on one table, which keeps them in step.
 */
#include "client/content_decoding.h"

#include <zlib.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/response_head.h"
#include "core/ascii.h"
#include "core/out_of_memory.h"

namespace pv {

namespace {

constexpr std::size_t kInputSize = std::size_t{64} * 1024;
// 15 bits of window, plus 16: a gzip header and trailer, never zlib's or raw.
constexpr int kGzipWindowBits = 15 + 16;

}  // namespace

std::string acceptedEncodings() {
  std::string value;
  for (const ContentCodingName& row : kContentCodingNames) {
    if (!row.offered) continue;
    if (!value.empty()) value += ", ";
    value += row.name;
  }
  return value;
}

std::optional<ContentCoding> contentCodingNamed(std::string_view name) {
  for (const ContentCodingName& row : kContentCodingNames) {
    if (ascii::equalsIgnoringCase(row.name, name)) return row.coding;
  }
  return std::nullopt;
}

std::unique_ptr<ByteSource> decodedBody(const HttpHeaders& headers,
                                        std::unique_ptr<ByteSource> body) {
  std::vector<std::string_view> codings = contentCodings(headers);
  // Two codings, as in `gzip, gzip`, are passed through whole rather than half undone.
  if (codings.size() != 1) return body;
  std::optional<ContentCoding> coding = contentCodingNamed(codings[0]);
  if (!coding) return body;
  switch (*coding) {
    case ContentCoding::gzip:
      return std::make_unique<GzipSource>(std::move(body));
  }
  return body;
}

// Holds the zlib state together with the buffer its `next_in` points into, since both must last
// from one read to the next.
struct GzipSource::Inflater {
  z_stream stream{};
  std::unique_ptr<Bytef[]> input = std::make_unique<Bytef[]>(kInputSize);
  bool ready = false;
  Inflater() {
    int code = inflateInit2(&stream, kGzipWindowBits);
    if (code == Z_MEM_ERROR) outOfMemory();
    // Tells the destructor whether there is anything to end, and makes reads fail when setup did
    // not work.
    ready = code == Z_OK;
  }
  ~Inflater() {
    if (ready) inflateEnd(&stream);
  }
  // zlib's internal state points back at its z_stream, so a copy would not work and would free
  // that state twice.
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
};

GzipSource::GzipSource(std::unique_ptr<ByteSource> compressed)
    : compressed_(std::move(compressed)), inflater_(std::make_unique<Inflater>()) {}

GzipSource::~GzipSource() = default;

// Overwrites the input buffer from its start, so it may be called only when `avail_in` is 0.
Status GzipSource::refill() {
  Result<std::size_t> count =
      compressed_->read(reinterpret_cast<char*>(inflater_->input.get()), kInputSize);
  if (!count.ok()) return count.error();
  if (*count == 0) {
    inputEnded_ = true;
  } else {
    inflater_->stream.next_in = inflater_->input.get();
    inflater_->stream.avail_in = static_cast<uInt>(*count);
  }
  return {};
}

Result<std::size_t> GzipSource::readSome(char* buffer, std::size_t capacity) {
  // Once a failure is recorded, later reads repeat it and never touch the stream again.
  if (failure_) return *failure_;
  if (!inflater_->ready) return Error("could not set up gzip decoding");
  z_stream& stream = inflater_->stream;
  // zlib counts in 32 bits.
  const auto room = static_cast<uInt>(std::min<std::size_t>(capacity, 1u << 30));
  stream.next_out = reinterpret_cast<Bytef*>(buffer);
  stream.avail_out = room;
  auto produced = [&] { return static_cast<std::size_t>(room - stream.avail_out); };
  // What was decoded before a failure comes out first; the failure follows.
  auto fail = [&](Error error) -> Result<std::size_t> {
    failure_ = std::move(error);
    if (produced() > 0) return produced();
    return *failure_;
  };

  // A count of 0 tells the caller the body has ended, so the loop carries on through headers and
  // trailers that yield no bytes.
  while (produced() == 0) {
    if (stream.avail_in == 0) {
      if (inputEnded_) {
        // An empty input never gets here: no member has ended yet, so it fails as cut short.
        if (betweenMembers_) return std::size_t{0};
        return fail(Error("gzip body ended before its end"));
      }
      if (Status filled = refill(); !filled.ok()) return fail(filled.error());
      continue;
    }
    // The reset waits until more input is there. Any byte after a finished member therefore counts
    // as the start of another, and a stray newline fails the read.
    if (betweenMembers_) {
      // Members may follow one another; each is checked like the first.
      inflateReset(&stream);
      betweenMembers_ = false;
    }
    // Z_BUF_ERROR only means that no progress was possible yet, so it is not taken for damage.
    int code = inflate(&stream, Z_NO_FLUSH);
    if (code == Z_MEM_ERROR) outOfMemory();
    if (code == Z_STREAM_END) {
      betweenMembers_ = true;
    } else if (code != Z_OK && code != Z_BUF_ERROR) {
      return fail(Error("gzip body is damaged"));
    }
  }
  return produced();
}

}  // namespace pv
