#include "url/url.h"

#include <algorithm>

#include "core/ascii.h"
#include "url/escape.h"
#include "url/ip.h"

namespace pv {

namespace {

using ascii::isAlpha;
using ascii::isDigit;
using ascii::isHexDigit;

bool isDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), isDigit);
}

using ascii::isUrlUnreserved;

bool isSubDelim(char c) {
  return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos;
}

bool isNonAscii(char c) {
  return static_cast<unsigned char>(c) >= 0x80;
}

bool hasControlByte(std::string_view text) {
  return std::any_of(text.begin(), text.end(), ascii::isControl);
}

// True when `text` is made of bytes that `allowed` accepts and well-formed
// percent-escapes.
template <typename Allowed>
bool isEscapedText(std::string_view text, Allowed allowed) {
  return hasWellFormedEscapes(text) &&
         std::all_of(text.begin(), text.end(), [&](char c) { return c == '%' || allowed(c); });
}

// A scheme is a letter followed by letters, digits, "+", "-" or ".", ended by
// ":". Text that does not begin so has no scheme and is a reference.
Result<std::string_view> takeScheme(std::string_view& rest) {
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const char c = rest[i];
    if (isAlpha(c)) continue;
    if (isDigit(c) || c == '+' || c == '-' || c == '.') {
      if (i == 0) return std::string_view();
      continue;
    }
    if (c != ':') return std::string_view();
    if (i == 0) return Error("invalid URL: missing scheme");
    const std::string_view scheme = rest.substr(0, i);
    rest.remove_prefix(i + 1);
    return scheme;
  }
  return std::string_view();
}

// The address inside "[" and "]": IPv6 text, optionally followed by "%25" and
// a non-empty zone of unreserved bytes and escapes.
bool isBracketedAddress(std::string_view literal) {
  const std::size_t percent = literal.find('%');
  const std::string_view address = literal.substr(0, percent);
  if (address.find(':') == std::string_view::npos || !isIpLiteral(address)) return false;
  if (percent == std::string_view::npos) return true;
  const std::string_view zone = literal.substr(percent);
  return zone.size() > 3 && zone.substr(0, 3) == "%25" &&
         isEscapedText(zone.substr(3), isUrlUnreserved);
}

// A host is "[" IPv6 "]" or a name of unreserved bytes, sub-delimiters,
// non-ASCII bytes and escapes of non-ASCII bytes; either may end in ":" and a
// port of digits, possibly none.
Status checkHost(std::string_view host) {
  if (!host.empty() && host.front() == '[') {
    const std::size_t close = host.find(']');
    if (close == std::string_view::npos || !isBracketedAddress(host.substr(1, close - 1))) {
      return Error("invalid URL: malformed IPv6 host");
    }
    const std::string_view after = host.substr(close + 1);
    if (!after.empty() && (after.front() != ':' || !isDigits(after.substr(1)))) {
      return Error("invalid URL: invalid port");
    }
    return {};
  }
  const std::size_t colon = host.rfind(':');
  if (colon != std::string_view::npos && !isDigits(host.substr(colon + 1))) {
    return Error("invalid URL: invalid port");
  }
  const std::string_view name = host.substr(0, colon);
  for (std::size_t i = 0; i < name.size(); ++i) {
    // Escapes in a host name may only stand for non-ASCII bytes.
    if (name[i] == '%' && i + 2 < name.size() && isHexDigit(name[i + 2]) &&
        std::string_view("89ABCDEFabcdef").find(name[i + 1]) != std::string_view::npos) {
      i += 2;
      continue;
    }
    if (!isUrlUnreserved(name[i]) && !isSubDelim(name[i]) && !isNonAscii(name[i])) {
      return Error("invalid URL: invalid character in host");
    }
  }
  return {};
}

// Splits the authority at its last "@" into user info and host.
Status parseAuthority(std::string_view authority, Url& url) {
  std::string_view host = authority;
  const std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    const std::string_view userInfo = authority.substr(0, at);
    if (!isEscapedText(userInfo, [](char c) {
          return isUrlUnreserved(c) || isSubDelim(c) || c == ':' || c == '@';
        })) {
      return Error("invalid URL: invalid user info");
    }
    url.hasUserInfo = true;
    url.userInfo = userInfo;
    host = authority.substr(at + 1);
  }
  if (Status status = checkHost(host); !status) return status;
  url.host = host;
  return {};
}

// Sets the path from its escaped form, which must have well-formed escapes.
Status setPath(Url& url, std::string_view rawPath) {
  auto decoded = percentDecode(rawPath);
  if (!decoded) return Error("invalid URL: malformed percent-escape in path");
  url.rawPath = rawPath;
  url.path = std::move(*decoded);
  return {};
}

// The path in escaped form: as written, with the bytes that may not stand in
// a URL escaped, when that still decodes to the path; otherwise the decoded
// path escaped anew.
std::string escapedPath(const Url& url) {
  auto decoded = percentDecode(url.rawPath);
  if (decoded && *decoded == url.path) return escapeRawPath(url.rawPath);
  return escapePath(url.path);
}

// Removes "." and ".." segments as RFC 3986 section 5.2.4 describes.
std::string removeDotSegments(std::string_view input) {
  std::string output;
  auto dropLastSegment = [&output] {
    const std::size_t slash = output.rfind('/');
    output.erase(slash == std::string::npos ? 0 : slash);
  };
  while (!input.empty()) {
    if (input.starts_with("../")) {
      input.remove_prefix(3);
    } else if (input.starts_with("./") || input.starts_with("/./")) {
      input.remove_prefix(2);
    } else if (input == "/.") {
      input = "/";
    } else if (input.starts_with("/../")) {
      input.remove_prefix(3);
      dropLastSegment();
    } else if (input == "/..") {
      input = "/";
      dropLastSegment();
    } else if (input == "." || input == "..") {
      input = {};
    } else {
      const std::size_t end = input.find('/', 1);
      output.append(input.substr(0, end));
      input.remove_prefix(end == std::string_view::npos ? input.size() : end);
    }
  }
  return output;
}

bool hasAuthority(const Url& url) {
  return !url.host.empty() || url.hasUserInfo;
}

// Joins a relative path to the directory of the base path (RFC 3986 section 5.2.3).
std::string mergePaths(const Url& base, std::string_view relative) {
  const std::string basePath = escapedPath(base);
  if (hasAuthority(base) && basePath.empty()) return std::string("/").append(relative);
  const std::size_t slash = basePath.rfind('/');
  if (slash == std::string::npos) return std::string(relative);
  return basePath.substr(0, slash + 1) + std::string(relative);
}

// Removing whole segments keeps the escapes of an escaped path well-formed.
void setResolvedPath(Url& url, std::string_view escaped) {
  url.rawPath = removeDotSegments(escaped);
  url.path = percentDecode(url.rawPath).value();
}

}  // namespace

std::string Url::hostname() const {
  std::string_view name = host;
  const std::size_t colon = name.rfind(':');
  if (colon != std::string_view::npos && isDigits(name.substr(colon + 1))) {
    name = name.substr(0, colon);
  }
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
    name = name.substr(1, name.size() - 2);
  }
  return std::string(name);
}

std::string Url::port() const {
  const std::size_t colon = host.rfind(':');
  if (colon == std::string::npos || !isDigits(std::string_view(host).substr(colon + 1))) return {};
  return host.substr(colon + 1);
}

std::string effectivePort(const Url& url) {
  std::string port = url.port();
  if (!port.empty()) return port;
  return url.scheme == "https" ? "443" : "80";
}

std::string Url::toString() const {
  std::string text;
  if (!opaque.empty()) {
    text = scheme + ":" + opaque;
  } else {
    if (!scheme.empty()) text = scheme + ":";
    const std::string escaped = escapedPath(*this);
    // Without an authority, a path that begins with "//" would read as one;
    // an empty authority in front keeps it a path.
    if (!scheme.empty() || hasAuthority(*this) || escaped.starts_with("//")) {
      if (hasAuthority(*this) || !escaped.empty()) text += "//";
      if (hasUserInfo) text += userInfo + "@";
      text += host;
    }
    if (!escaped.empty() && escaped.front() != '/' && !host.empty()) text += "/";
    // A relative path whose first segment holds ":" would read as a scheme.
    if (text.empty() && escaped.substr(0, escaped.find('/')).find(':') != std::string::npos) {
      text = "./";
    }
    text += escaped;
  }
  if (forceQuery || !rawQuery.empty()) text.append("?").append(rawQuery);
  if (!fragment.empty()) text.append("#").append(escapeFragment(fragment));
  // A query or opaque part may end in a space when a "#" followed it; the
  // lone "#" is kept so that the text still parses.
  if (text.ends_with(' ')) text += "#";
  return text;
}

Result<Url> parseUrl(std::string_view text) {
  if (hasControlByte(text)) return Error("invalid URL: control byte");
  // Nothing is trimmed: a space at either end would silently change the URL.
  if (!text.empty() && (text.front() == ' ' || text.back() == ' ')) {
    return Error("invalid URL: space at either end");
  }
  Url url;
  std::string_view rest = text;
  if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
    auto fragment = percentDecode(rest.substr(hash + 1));
    if (!fragment) return Error("invalid URL: malformed percent-escape in fragment");
    url.fragment = std::move(*fragment);
    rest = rest.substr(0, hash);
  }
  auto scheme = takeScheme(rest);
  if (!scheme) return scheme.error();
  url.scheme = ascii::toLower(*scheme);
  if (const std::size_t question = rest.find('?'); question != std::string_view::npos) {
    const std::string_view query = rest.substr(question + 1);
    if (!hasWellFormedEscapes(query)) {
      return Error("invalid URL: malformed percent-escape in query");
    }
    url.rawQuery = query;
    url.forceQuery = query.empty();
    rest = rest.substr(0, question);
  }
  if (!rest.starts_with('/')) {
    if (!url.scheme.empty()) {
      if (!hasWellFormedEscapes(rest)) return Error("invalid URL: malformed percent-escape");
      url.opaque = rest;
      return url;
    }
    if (rest.substr(0, rest.find('/')).find(':') != std::string_view::npos) {
      return Error("invalid URL: first path segment contains a colon");
    }
  }
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    if (Status status = parseAuthority(rest.substr(0, slash), url); !status) return status.error();
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  if (Status status = setPath(url, rest); !status) return status.error();
  return url;
}

Result<Url> resolveReference(const Url& base, std::string_view reference) {
  auto parsed = parseUrl(reference);
  if (!parsed) return parsed.error();
  Url target = std::move(*parsed);
  const std::string referencePath = escapedPath(target);
  if (!target.scheme.empty() || reference.starts_with("//")) {
    if (target.scheme.empty()) target.scheme = base.scheme;
    if (target.opaque.empty()) setResolvedPath(target, referencePath);
    return target;
  }
  target.scheme = base.scheme;
  target.hasUserInfo = base.hasUserInfo;
  target.userInfo = base.userInfo;
  target.host = base.host;
  if (!referencePath.empty()) {
    setResolvedPath(target,
                    referencePath.front() == '/' ? referencePath : mergePaths(base, referencePath));
    return target;
  }
  target.opaque = base.opaque;
  target.rawPath = base.rawPath;
  target.path = base.path;
  if (!target.forceQuery && target.rawQuery.empty()) {
    target.forceQuery = base.forceQuery;
    target.rawQuery = base.rawQuery;
  }
  return target;
}

}  // namespace pv
