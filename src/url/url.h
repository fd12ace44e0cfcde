#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace pv {

// A parsed URL, kept as written: nothing is trimmed or normalised except the
// scheme, which is folded to lower case.
struct Url {
  std::string scheme;        // lower case; empty for a relative reference
  std::string opaque;        // what follows "scheme:" when that is not "/"; host is then empty
  bool hasUserInfo = false;  // an "@" stood in the authority, even with nothing before it
  std::string userInfo;      // as written
  std::string host;          // host and optional ":port" as written, IPv6 brackets kept
  std::string rawPath;       // the path as written (escaped)
  std::string path;          // the path percent-decoded
  bool forceQuery = false;   // a "?" stood with nothing after it
  std::string rawQuery;      // as written, without the "?"
  std::string fragment;      // decoded; empty when absent or when "#" stood alone

  // The host without port and without IPv6 brackets.
  std::string hostname() const;
  // The digits after the host's last ":", possibly empty.
  std::string port() const;
  // The URL as text: scheme, "//" and authority, escaped path, query, fragment.
  std::string toString() const;
};

// The URL's port, or the scheme's default ("443" for https, else "80"): what
// origins compare, as text.
std::string effectivePort(const Url& url);

// Parses an absolute URL or a relative reference. Control bytes, a space at
// either end, malformed percent-escapes (in any component), non-digit ports and
// characters a host may not hold fail.
Result<Url> parseUrl(std::string_view text);

// Resolves `reference` against `base` as a browser resolves a link (RFC 3986
// section 5), removing dot segments. Fails when `reference` does not parse.
Result<Url> resolveReference(const Url& base, std::string_view reference);

}  // namespace pv
