#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pv::testing {

// The gzip encoding of `data`, made with zlib at its best compression.
std::string gzip(std::string_view data);

// `data` in gzip format, sync-flushed so that all of it can be decoded from
// the bytes returned, but without the final block and the trailer: a stream
// that a decoder must not take for a whole one.
std::string gzipWithoutEnd(std::string_view data);

// The gzip encoding of `prefix` followed by `megabytes` MiB of spaces: about a
// thousandth of that size, made in milliseconds by repeating one compressed
// MiB, which each starts afresh.
std::string gzipWithSpaces(std::string_view prefix, std::size_t megabytes);

}  // namespace pv::testing
