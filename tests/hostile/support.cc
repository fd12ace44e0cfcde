/*
 * Runs the client inside the test process and builds both sides of a check. runClient captures a
 * run as an Outcome, which compares by value with one from failure, while httpResponse and
 * okResponse make the raw bytes a test server sends.
 */
#include "support.h"

#include <map>

#include "cli/run.h"
#include "core/io.h"
#include "testing/fake_environment.h"

namespace pv::hostile {

namespace {

// Exactly 2000 bytes stay whole; 2001 become the first 2000 followed by "... (2001 bytes)".
std::string shortened(const std::string& text) {
  constexpr std::size_t shown = 2000;
  if (text.size() <= shown) return text;
  return text.substr(0, shown) + "... (" + std::to_string(text.size()) + " bytes)";
}

}  // namespace

void PrintTo(const Outcome& outcome, std::ostream* os) {
  *os << "{code " << outcome.code << ", out \"" << shortened(outcome.out) << "\", err \""
      << shortened(outcome.err) << "\"}";
}

Outcome runClient(const std::vector<std::string>& args, const std::string& baseUrl,
                  std::string_view key) {
  Getenv getenv = testing::fakeEnvironment(
      {{"PARDENVALE_API_KEY", std::string(key)}, {"PARDENVALE_BASE_URL", baseUrl}});
  StringWriter out;
  StringWriter err;
  Outcome outcome;
  outcome.code = run(args, getenv, nullptr, out, err);
  outcome.out = out.text();
  outcome.err = err.text();
  return outcome;
}

Outcome failure(std::string_view message) {
  return Outcome{1, "", "pardenvale: " + std::string(message) + "\n"};
}

std::string httpResponse(std::string_view statusAndReason, std::string_view body,
                         std::string_view headers) {
  // Caller headers precede Content-Length, so one without its own CRLF would run into that line.
  return "HTTP/1.1 " + std::string(statusAndReason) + "\r\n" + std::string(headers) +
         "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
         std::string(body);
}

std::string okResponse(std::string_view body, std::string_view headers) {
  return httpResponse("200 OK", body, headers);
}

}  // namespace pv::hostile
