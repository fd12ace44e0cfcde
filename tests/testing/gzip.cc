#include "testing/gzip.h"

#include <zlib.h>

#include <stdexcept>

namespace pv::testing {

namespace {

class Deflater {
 public:
  Deflater() {
    // 15 window bits plus 16 asks for the gzip wrapper.
    if (deflateInit2(&stream_, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
      throw std::runtime_error("zlib could not start");
    }
  }
  ~Deflater() { deflateEnd(&stream_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // The compressed output for `data`, flushed as `flush` asks.
  std::string feed(std::string_view data, int flush) {
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream_.avail_in = static_cast<uInt>(data.size());
    std::string out;
    char piece[64 * 1024];
    do {
      stream_.next_out = reinterpret_cast<Bytef*>(piece);
      stream_.avail_out = sizeof piece;
      if (deflate(&stream_, flush) == Z_STREAM_ERROR) throw std::runtime_error("zlib failed");
      out.append(piece, sizeof piece - stream_.avail_out);
    } while (stream_.avail_out == 0);
    return out;
  }

 private:
  z_stream stream_{};
};

void appendLittleEndian(std::string& out, unsigned long value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFu));
}

}  // namespace

std::string gzip(std::string_view data) {
  return Deflater().feed(data, Z_FINISH);
}

std::string gzipWithoutEnd(std::string_view data) {
  return Deflater().feed(data, Z_SYNC_FLUSH);
}

std::string gzipWithSpaces(std::string_view prefix, std::size_t megabytes) {
  const std::string spaces(std::size_t{1024} * 1024, ' ');
  Deflater deflater;
  // A full flush ends each part on a byte boundary with a fresh dictionary, so
  // copies of the compressed spaces follow one another as valid blocks.
  std::string out = deflater.feed(prefix, Z_FULL_FLUSH);
  const std::string compressedSpaces = deflater.feed(spaces, Z_FULL_FLUSH);
  const auto* bytes = reinterpret_cast<const Bytef*>(spaces.data());
  uLong spacesCrc = crc32(0, bytes, static_cast<uInt>(spaces.size()));
  uLong crc =
      crc32(0, reinterpret_cast<const Bytef*>(prefix.data()), static_cast<uInt>(prefix.size()));
  for (std::size_t i = 0; i < megabytes; ++i) {
    out += compressedSpaces;
    crc = crc32_combine(crc, spacesCrc, static_cast<z_off_t>(spaces.size()));
  }
  // The last block: final, fixed codes, nothing but its end code.
  out += std::string("\x03\x00", 2);
  appendLittleEndian(out, crc);
  appendLittleEndian(out, static_cast<unsigned long>(prefix.size() + megabytes * spaces.size()));
  return out;
}

}  // namespace pv::testing
