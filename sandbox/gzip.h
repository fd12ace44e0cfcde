#pragma once

#include <string>
#include <string_view>

namespace pv::sandbox {

// `bytes` as one gzip member (RFC 1952), at zlib's default compression level.
std::string gzipCompress(std::string_view bytes);

// Whether an Accept-Encoding header value admits gzip: a "gzip" or "*" coding
// (either letter case) whose q-value, if any, is not zero.
bool acceptsGzip(std::string_view acceptEncoding);

}  // namespace pv::sandbox
