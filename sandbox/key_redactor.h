#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pv::sandbox {

// The key as a client puts it into a URL: form-escaped (a query value) and
// path-segment-escaped (a recording id), with upper-case hexadecimal digits.
std::string formEscaped(std::string_view text);
std::string pathSegmentEscaped(std::string_view text);

// Hides an API key in text that is logged: the key itself, its form-escaped and
// its path-segment-escaped forms, with the hexadecimal digits of the escapes in
// either letter case, each become "[REDACTED]".
class KeyRedactor {
 public:
  explicit KeyRedactor(std::string_view key);

  std::string redact(std::string_view text) const;

 private:
  // The length of the pattern that matches at the start of `text`, or 0.
  std::size_t matchAt(std::string_view text) const;

  std::vector<std::string> patterns_;
};

}  // namespace pv::sandbox
