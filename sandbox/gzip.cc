/*
 * Compresses a whole answer into one gzip member in memory and decides from an Accept-Encoding
 * value whether a client takes it. The two functions are independent: the header is read item by
 * item through views into the caller's text, without copying.
 */
#include "gzip.h"

#include <zlib.h>

#include <algorithm>
#include <cassert>
#include <cctype>
#include <new>

namespace pv::sandbox {

namespace {

constexpr int gzipWindowBits = 15 + 16;  // 16 selects the gzip wrapper

std::string_view trim(std::string_view text) {
  std::size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  std::size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

// The casts matter because std::tolower is undefined for negative char values.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// True for a parameter list such as ";q=0" or "; q=0.000" that refuses the coding.
bool refused(std::string_view parameters) {
  // "q=0.000" consists of zeros and points only and refuses; in "q=0.5" the 5 is found, so the
  // coding stays acceptable. A missing or empty value does not refuse.
  std::size_t q = parameters.find("q=");
  if (q == std::string_view::npos) return false;
  std::string_view value = trim(parameters.substr(q + 2));
  return !value.empty() && value.find_first_not_of("0.") == std::string_view::npos;
}

}  // namespace

std::string gzipCompress(std::string_view bytes) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, gzipWindowBits, 8,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::bad_alloc();  // the only way it fails: no memory for its state
  }
  // The bound depends on the level and wrapper chosen above, so it can only be asked for after
  // deflateInit2.
  std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
  // zlib declares its input pointer without const but only reads through it.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  // deflateBound leaves room for the whole output, so one call always finishes.
  [[maybe_unused]] int result = deflate(&stream, Z_FINISH);
  assert(result == Z_STREAM_END);
  // The bound is usually larger than the result; total_out is the length really written.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

bool acceptsGzip(std::string_view acceptEncoding) {
  // Each pass cuts off the item before the next comma: "deflate, gzip;q=0.5" gives "deflate", then
  // " gzip;q=0.5", whose coding is trimmed to "gzip".
  while (!acceptEncoding.empty()) {
    std::size_t comma = acceptEncoding.find(',');
    std::string_view item = acceptEncoding.substr(0, comma);
    acceptEncoding =
        comma == std::string_view::npos ? std::string_view() : acceptEncoding.substr(comma + 1);
    std::size_t semicolon = item.find(';');
    std::string_view coding = trim(item.substr(0, semicolon));
    std::string_view parameters =
        semicolon == std::string_view::npos ? std::string_view() : item.substr(semicolon + 1);
    if ((equalsIgnoringCase(coding, "gzip") || coding == "*") && !refused(parameters)) return true;
  }
  return false;
}

}  // namespace pv::sandbox
