#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "client/http.h"
#include "core/result.h"

namespace pv {

// The status line and header fields of one response.
struct ResponseHead {
  int status = 0;
  // What the status line names before its first space ("HTTP/1.1", "HTTP/2").
  std::string protocol;
  HttpHeaders headers;
};

// Reads the final response head from header lines as they arrive, interim
// 1xx heads before it and trailers after it included.
class ResponseHeadReader {
 public:
  // Takes one header line, its line end included or not.
  void take(std::string_view line);
  // True once the blank line that ends the final head has been taken.
  bool complete() const { return position_ == Position::complete; }
  // The final head: whole once complete, its status line once
  // hasFinalStatus().
  const ResponseHead& head() const { return head_; }
  // True once the status line of the final response has been taken, whether
  // or not the rest of its head has.
  bool hasFinalStatus() const {
    return complete() || (position_ == Position::headerLines && head_.status >= 200);
  }

 private:
  enum class Position { statusLine, headerLines, complete };

  void endBlock();
  void startBlock(std::string_view statusLine);
  void addField(std::string_view line);

  Position position_ = Position::statusLine;
  ResponseHead head_;
};

// The items listed under `name` on every line of `headers`, in order, without
// the blanks around them or empty items; they point into `headers`.
std::vector<std::string_view> listedItems(const HttpHeaders& headers, std::string_view name);

// The content codings applied to the body, in the order they were applied,
// pointing into `headers`; "identity" is no coding at all.
std::vector<std::string_view> contentCodings(const HttpHeaders& headers);

// Fails unless the body is framed by chunked alone or names no transfer
// coding; only a final 200's body is ever read, so no other head fails.
Status checkTransferCoding(const ResponseHead& head);

}  // namespace pv
