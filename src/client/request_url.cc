#include "client/request_url.h"

#include "url/escape.h"
#include "url/ip.h"
#include "url/loopback.h"

namespace pv {

namespace {

constexpr const char* kInvalidBaseUrl =
    "invalid base URL; use an absolute HTTP(S) URL without credentials, query, or fragment";
constexpr const char* kRemoteHttpHost =
    "remote hosts require https://; plain HTTP is allowed only for loopback hosts";

// The base URL must be absolute, hierarchical, http or https, and carry no
// credentials, query (not even an empty one) or fragment.
Result<Url> parseBaseUrl(const std::string& baseUrl) {
  auto url = parseUrl(baseUrl);
  if (!url || url->hostname().empty() || !url->opaque.empty() || url->hasUserInfo ||
      !url->rawQuery.empty() || url->forceQuery || !url->fragment.empty() ||
      (url->scheme != "https" && url->scheme != "http")) {
    return Error(kInvalidBaseUrl);
  }
  return url;
}

// Plain http may only reach this machine: the name "localhost", pinned to
// lower case so that the request goes to exactly that name, or a loopback IP
// literal. Names are never resolved.
Status confinePlainHttpToLoopback(Url& url) {
  if (url.scheme != "http") return {};
  if (isLocalhostName(url.hostname())) {
    const std::string port = url.port();
    url.host = port.empty() ? "localhost" : std::string("localhost:").append(port);
    return {};
  }
  if (!isLoopbackIpLiteral(url.hostname())) return Error(kRemoteHttpHost);
  return {};
}

// The base path as escaped text without trailing "/" or one final "/pardenvale",
// so that base URLs naming the service root or its API prefix both work.
std::string basePath(const Url& url) {
  std::string path = isValidEscapedPath(url.rawPath) ? url.rawPath : escapePath(url.path);
  while (path.ends_with('/')) path.pop_back();
  constexpr std::string_view kPrefix = "/pardenvale";
  if (path.ends_with(kPrefix)) path.resize(path.size() - kPrefix.size());
  return path;
}

// What the command adds to the path after the recording, if anything.
std::string_view commandSuffix(Command command) {
  switch (command) {
    case Command::status:
      return "/status";
    case Command::list:
    case Command::detail:
      break;
  }
  return {};
}

std::string requestPath(const Url& base, const Invocation& invocation) {
  std::string path = basePath(base) + "/pardenvale/open/v1/recordings";
  if (!invocation.recordingId.empty())
    path.append("/").append(escapePathSegment(invocation.recordingId));
  path += commandSuffix(invocation.command);
  return path;
}

// Keys in ascending byte order (the map's order), each value form-escaped.
std::string encodeQuery(const std::map<std::string, std::vector<std::string>>& query) {
  std::string encoded;
  for (const auto& [key, values] : query) {
    for (const std::string& value : values) {
      if (!encoded.empty()) encoded += "&";
      encoded += escapeForm(key) + "=" + escapeForm(value);
    }
  }
  return encoded;
}

}  // namespace

Result<Url> recordingsURL(const Invocation& invocation) {
  auto url = parseBaseUrl(invocation.baseUrl);
  if (!url) return url.error();
  if (Status status = confinePlainHttpToLoopback(*url); !status) return status.error();
  url->rawPath = requestPath(*url, invocation);
  url->path = percentDecode(url->rawPath).value();
  url->rawQuery = encodeQuery(invocation.query);
  return url;
}

}  // namespace pv
