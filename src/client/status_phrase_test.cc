#include "client/status_phrase.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

namespace pv {
namespace {

// The HTTP Status Code Registry as IANA keeps it: every code registered, with
// the description it is registered under.
const std::map<int, std::string_view> registry = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {103, "Early Hints"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {306, "(Unused)"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Content Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "(Unused)"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Content"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended (OBSOLETED)"},
    {511, "Network Authentication Required"},
};

// Where the client keeps a name older than the registry's, or the one of the
// April RFC that 418 comes from.
const std::map<int, std::string_view> ownNames = {
    {413, "Request Entity Too Large"},
    {414, "Request URI Too Long"},
    {416, "Requested Range Not Satisfiable"},
    {418, "I'm a teapot"},
    {422, "Unprocessable Entity"},
    {510, "Not Extended"},
};

// Every three-digit code, and some beyond: a registered code shows its
// registered description or the client's own name for it; a code registered
// only as unused, and every code never registered, shows none.
TEST(StatusPhrase, NamesEachRegisteredCodeAndNoOther) {
  int named = 0;
  for (int code = -1; code <= 1000; ++code) {
    SCOPED_TRACE(code);
    std::string_view expected;
    if (auto own = ownNames.find(code); own != ownNames.end()) {
      expected = own->second;
    } else if (auto row = registry.find(code); row != registry.end() && row->second != "(Unused)") {
      expected = row->second;
    }
    EXPECT_EQ(statusPhrase(code), expected);
    if (!expected.empty()) ++named;
  }
  EXPECT_EQ(named, 62);
}

}  // namespace
}  // namespace pv
