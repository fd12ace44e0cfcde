#pragma once

#include <memory>
#include <optional>

#include "client/http.h"
#include "core/io.h"

namespace pv {

// The body as its reader should see it: gunzipped when the response says it
// is coded with gzip (the one coding the client offers), and otherwise the
// bytes exactly as they came, so that a coding nobody asked for fails where
// the body is decoded rather than being guessed at.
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
