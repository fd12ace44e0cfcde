#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace pv::hostile {

// What one in-process run of the program left behind.
struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
  bool operator==(const Outcome&) const = default;
};

// Prints an outcome for failure messages, cutting long output short.
void PrintTo(const Outcome& outcome, std::ostream* os);

// The key that hostile servers are given unless a test names another.
inline constexpr std::string_view defaultKey = "hk-9Qz";

// Runs the program in-process with `args`, the default transport and an
// environment that holds only the key and the base URL.
Outcome runClient(const std::vector<std::string>& args, const std::string& baseUrl,
                  std::string_view key = defaultKey);

// The outcome of a run that failed with `message`.
Outcome failure(std::string_view message);

// A complete HTTP/1.1 response that closes its connection: the status line
// with `reason` (a status code and any text), the extra header lines of
// `headers` (each ending in CRLF), a Content-Length and `body`.
std::string httpResponse(std::string_view statusAndReason, std::string_view body,
                         std::string_view headers = "");

// `httpResponse` with "200 OK".
std::string okResponse(std::string_view body, std::string_view headers = "");

}  // namespace pv::hostile
