#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "client/http.h"
#include "core/io.h"

namespace pv {

// The content codings the client can undo.
enum class ContentCoding { gzip };

// A name under which responses may give a coding the client undoes.
struct ContentCodingName {
  std::string_view name;
  ContentCoding coding;
  // Requests name the coding this way in Accept-Encoding.
  bool offered;
};

// Every name the client reads, and which of them it offers: requests offer
// only what the body's reader can undo.
inline constexpr ContentCodingName kContentCodingNames[] = {
    {"gzip", ContentCoding::gzip, true},
    // The older name of the same coding, still read but no longer offered.
    {"x-gzip", ContentCoding::gzip, false},
};

// The Accept-Encoding value of every request: the offered names, in order.
std::string acceptedEncodings();

// The coding that `name` stands for, in any case, if the client undoes it.
std::optional<ContentCoding> contentCodingNamed(std::string_view name);

// The body as its reader should see it: undone when the response says it is
// coded with one coding the client reads, and otherwise the bytes exactly as
// they came, so that a coding nobody asked for fails where the body is
// decoded rather than being guessed at.
std::unique_ptr<ByteSource> decodedBody(const HttpHeaders& headers,
                                        std::unique_ptr<ByteSource> body);

// Reads gzip data from another source and gives out what it decompresses. The
// stream counts only when each member ends properly, its CRC and length
// checked: data that stops early or is damaged fails the read where that is
// found, after every byte decoded before it.
class GzipSource final : public ByteSource {
 public:
  explicit GzipSource(std::unique_ptr<ByteSource> compressed);
  ~GzipSource() override;
  GzipSource(const GzipSource&) = delete;
  GzipSource& operator=(const GzipSource&) = delete;

  void interrupt() override { compressed_->interrupt(); }

 private:
  Result<std::size_t> readSome(char* buffer, std::size_t capacity) override;
  struct Inflater;
  Status refill();

  std::unique_ptr<ByteSource> compressed_;
  std::unique_ptr<Inflater> inflater_;
  bool inputEnded_ = false;
  // Set when a member has ended and no other has begun: the only place where
  // the input may end.
  bool betweenMembers_ = false;
  std::optional<Error> failure_;
};

}  // namespace pv
