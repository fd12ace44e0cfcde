#include "client/content_decoding.h"

#include <zlib.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ascii.h"
#include "core/out_of_memory.h"

namespace pv {

namespace {

constexpr std::size_t kInputSize = std::size_t{64} * 1024;
// 15 bits of window, plus 16: a gzip header and trailer, never zlib's or raw.
constexpr int kGzipWindowBits = 15 + 16;

// The codings applied to the body, in order, from every Content-Encoding line;
// "identity" is no coding at all.
std::vector<std::string_view> contentCodings(const HttpHeaders& headers) {
  std::vector<std::string_view> codings;
  for (const HttpHeader& header : headers.all()) {
    if (!ascii::equalsIgnoringCase(header.name, "Content-Encoding")) continue;
    std::string_view list = header.value;
    while (!list.empty()) {
      std::size_t comma = list.find(',');
      std::string_view coding = ascii::trimBlanks(list.substr(0, comma));
      list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
      if (!coding.empty() && !ascii::equalsIgnoringCase(coding, "identity"))
        codings.push_back(coding);
    }
  }
  return codings;
}

}  // namespace

std::unique_ptr<ByteSource> decodedBody(const HttpHeaders& headers,
                                        std::unique_ptr<ByteSource> body) {
  std::vector<std::string_view> codings = contentCodings(headers);
  // "x-gzip" is the older name of the same coding.
  if (codings.size() == 1 && (ascii::equalsIgnoringCase(codings[0], "gzip") ||
                              ascii::equalsIgnoringCase(codings[0], "x-gzip"))) {
    return std::make_unique<GzipSource>(std::move(body));
  }
  return body;
}

struct GzipSource::Inflater {
  z_stream stream{};
  std::unique_ptr<Bytef[]> input = std::make_unique<Bytef[]>(kInputSize);
  bool ready = false;
  Inflater() {
    int code = inflateInit2(&stream, kGzipWindowBits);
    if (code == Z_MEM_ERROR) outOfMemory();
    ready = code == Z_OK;
  }
  ~Inflater() {
    if (ready) inflateEnd(&stream);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
};

GzipSource::GzipSource(std::unique_ptr<ByteSource> compressed)
    : compressed_(std::move(compressed)), inflater_(std::make_unique<Inflater>()) {}

GzipSource::~GzipSource() = default;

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

  while (produced() == 0) {
    if (stream.avail_in == 0) {
      if (inputEnded_) {
        if (betweenMembers_) return std::size_t{0};
        return fail(Error("gzip body ended before its end"));
      }
      if (Status filled = refill(); !filled.ok()) return fail(filled.error());
      continue;
    }
    if (betweenMembers_) {
      // Members may follow one another; each is checked like the first.
      inflateReset(&stream);
      betweenMembers_ = false;
    }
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
