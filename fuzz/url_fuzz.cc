// URL parsing, reference resolution and the request URL. The first byte picks
// the command; the rest is cut at NUL bytes into a base URL, a reference and a
// recording id.
#include <arpa/inet.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/request_url.h"
#include "fuzz_support.h"
#include "url/escape.h"
#include "url/url.h"

namespace pv::fuzz {
namespace {

// The URL's text form parses again, to the same text.
void checkReparses(const Url& url, const char* what) {
  // The comparison is between two text forms, not with the input, so parsing may normalise the
  // first time but must change nothing the second time.
  const std::string text = url.toString();
  Result<Url> again = parseUrl(text);
  require(again.ok(), what);
  require(again->toString() == text, "text form is stable");
}

bool isLoopbackLiteral(const std::string& hostname) {
  unsigned char address[16];
  // inet_pton takes numeric addresses only, so names fall through to false. Any 127.x.x.x address
  // counts as loopback.
  if (inet_pton(AF_INET, hostname.c_str(), address) == 1) return address[0] == 127;
  // inet_pton does not accept a zone, so "::1%lo" is tested as "::1". Without a '%', find returns
  // npos and substr keeps the whole name.
  const std::string withoutZone = hostname.substr(0, hostname.find('%'));
  if (inet_pton(AF_INET6, withoutZone.c_str(), address) != 1) return false;
  static const unsigned char loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::memcmp(address, loopback, 16) == 0) return true;
  return std::memcmp(address, mapped, 12) == 0 && address[12] == 127;
}

void checkRequestUrl(const Url& url, const Invocation& invocation) {
  require(url.scheme == "https" || url.scheme == "http", "scheme is http or https");
  require(!url.hasUserInfo && url.userInfo.empty(), "no user info");
  require(url.opaque.empty() && url.fragment.empty() && !url.forceQuery, "plain URL");
  require(!url.hostname().empty(), "a host");
  if (url.scheme == "http") {
    require(url.hostname() == "localhost" || isLoopbackLiteral(url.hostname()),
            "plain http only towards loopback");
  }
  // Only the end of the path is compared, since the base URL may bring a path of its own. Status
  // with id "a/b" expects "/recordings/a%2Fb/status" at the end.
  std::string tail = "/pardenvale/open/v1/recordings";
  if (!invocation.recordingId.empty()) tail += "/" + escapePathSegment(invocation.recordingId);
  if (invocation.command == Command::status) tail += "/status";
  require(url.rawPath.ends_with(tail), "the path ends in the endpoint");
  Result<std::string> decoded = percentDecode(url.rawPath);
  require(decoded.ok() && *decoded == url.path, "path is the decoded raw path");
  // The text is fixed because the entry point below sets just these two values; change both
  // together.
  require(url.rawQuery == (invocation.query.empty() ? "" : "page=2&status=in+progress"),
          "query encoded");
  checkReparses(url, "the request URL parses again");
}

}  // namespace
}  // namespace pv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pv::fuzz;
  if (size == 0) return 0;
  const uint8_t choice = data[0];
  std::vector<std::string> parts = splitOnNul(asText(data + 1, size - 1));
  // Missing parts become empty strings and extra ones are dropped. This has to precede `base`,
  // since resizing may move the strings it refers to.
  parts.resize(3);
  const std::string& base = parts[0];

  pv::Result<pv::Url> parsed = pv::parseUrl(base);
  if (parsed.ok()) {
    checkReparses(*parsed, "a parsed URL parses again");
    pv::Result<pv::Url> resolved = pv::resolveReference(*parsed, parts[1]);
    // Redirects resolve against the request URL, which always has a host;
    // resolving against an opaque or host-less base is not relied on.
    if (resolved.ok() && !parsed->scheme.empty() && !parsed->host.empty()) {
      checkReparses(*resolved, "a resolved URL parses again");
    }
  }

  // Filled in directly, not by parseArgs, so recordingsURL meets base URLs and ids that no
  // command-line check has filtered.
  pv::Invocation invocation;
  invocation.baseUrl = base;
  static constexpr pv::Command commands[] = {pv::Command::list, pv::Command::status,
                                             pv::Command::detail};
  invocation.command = commands[choice % 3];
  if (invocation.command != pv::Command::list) {
    invocation.recordingId = parts[2].empty() ? "r1" : parts[2];
  } else if (choice & 4) {
    invocation.query["page"] = {"2"};
    invocation.query["status"] = {"in progress"};
  }
  pv::Result<pv::Url> request = pv::recordingsURL(invocation);
  // A refusal is an accepted outcome for any input; only a URL that was built is held to the
  // rules.
  if (request.ok()) checkRequestUrl(*request, invocation);
  return 0;
}
