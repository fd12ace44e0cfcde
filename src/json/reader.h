#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "core/io.h"
#include "core/result.h"
#include "json/document.h"

namespace pv {

// Decodes JSON values one after another from a byte stream, pulling bytes as
// they are needed, each value into a document of its own. Numbers keep their literal text; strings
// turn invalid UTF-8 and unpaired surrogate escapes into U+FFFD; a key repeated in an object keeps
// its last value; nesting deeper than 10000 levels is an error.
class JsonReader {
 public:
  // The input buffer's size unless told otherwise.
  static constexpr std::size_t kDefaultBufferSize = std::size_t{64} * 1024;
  // The smallest input buffer: the longest stretch the reader needs to see
  // at once is one \uXXXX escape; a smaller `bufferSize` is raised to it.
  static constexpr std::size_t kMinimumBufferSize = 6;

  // Reads from `source`, in place where it lends its bytes and otherwise
  // through a buffer of `bufferSize` bytes, which also carries a token cut at
  // the end of a lent view. Tokens longer than the buffer are read piece by
  // piece, so its size changes nothing but the number of reads.
  explicit JsonReader(ByteSource& source, std::size_t bufferSize = kDefaultBufferSize);
  ~JsonReader();
  JsonReader(const JsonReader&) = delete;
  JsonReader& operator=(const JsonReader&) = delete;

  // The document of the next value, or nullopt at a clean end of input
  // (nothing but white space left). A read error of the source is returned as
  // it is, wrapped.
  Result<std::optional<JsonDocument>> next();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// Decodes `text` as exactly one JSON value followed only by white space.
Result<JsonDocument> parseJson(std::string_view text);

}  // namespace pv
