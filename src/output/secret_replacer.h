#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pv {

// Replaces every occurrence of a few patterns in a text by "[REDACTED]" in one
// left-to-right pass: the leftmost match first, the earliest pattern where
// several start at the same byte, no overlapping matches, and the inserted
// marker is never searched again.
class SecretReplacer {
 public:
  // Patterns in order of preference; an empty pattern or one equal to an
  // earlier pattern is dropped, so equal patterns act as one.
  explicit SecretReplacer(const std::array<std::string, 3>& patterns);

  // `text` with every match replaced.
  std::string replace(std::string_view text) const;
  // The replaced text, or nothing when replacing leaves `text` as it was.
  std::optional<std::string> replaceIfChanged(std::string_view text) const;
  // Whether replacing would change `text`.
  bool changes(std::string_view text) const;

 private:
  std::vector<std::string> patterns_;
  std::string firstBytes_;  // the distinct first bytes of the patterns
};

// The replacer of the API key: the key itself, then its form escaping, then
// its path-segment escaping.
SecretReplacer secretReplacer(std::string_view apiKey);

}  // namespace pv
