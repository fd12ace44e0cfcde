#include "output/secret_replacer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/ascii.h"
#include "url/escape.h"

namespace pv {

namespace {

constexpr std::string_view marker = "[REDACTED]";

struct Match {
  std::size_t position;
  std::size_t length;
};

}  // namespace

bool SecretReplacer::Pattern::beginsWith(std::string_view text) const {
  if (text.size() < bytes.size()) return false;
  if (anyCase.empty()) return std::memcmp(text.data(), bytes.data(), bytes.size()) == 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if ((text[i] | anyCase[i]) != bytes[i]) return false;
  }
  return true;
}

// For each distinct first byte it remembers where that byte next occurs, so the
// text is searched with memchr-speed finds rather than tested at every byte.
class SecretReplacer::MatchFinder {
 public:
  MatchFinder(std::string_view text, const SecretReplacer& replacer)
      : text_(text), patterns_(replacer.patterns_), firstBytes_(replacer.firstBytes_) {
    for (std::size_t i = 0; i < firstBytes_.size(); ++i) next_[i] = text_.find(firstBytes_[i]);
  }

  // The leftmost match that begins at or after `from`, preferring the earliest
  // pattern at one position; nothing when there is none.
  std::optional<Match> next(std::size_t from) {
    for (std::size_t position = candidate(from); position != std::string_view::npos;
         position = candidate(position + 1)) {
      std::string_view rest = text_.substr(position);
      for (const Pattern& pattern : patterns_) {
        if (pattern.beginsWith(rest)) return Match{position, pattern.bytes.size()};
      }
    }
    return std::nullopt;
  }

 private:
  // The first position at or after `from` that holds the first byte of some
  // pattern.
  std::size_t candidate(std::size_t from) {
    std::size_t best = std::string_view::npos;
    for (std::size_t i = 0; i < firstBytes_.size(); ++i) {
      if (next_[i] < from) next_[i] = text_.find(firstBytes_[i], from);
      best = std::min(best, next_[i]);
    }
    return best;
  }

  std::string_view text_;
  const std::vector<Pattern>& patterns_;
  std::string_view firstBytes_;
  // Where each of the first bytes next occurs; there are at most three.
  std::array<std::size_t, 3> next_{};
};

namespace {

// Lower-cases the two hexadecimal digits after each "%" of `escaped` and marks
// the letters among them as matching either case. A "%" that two hex digits do
// not follow is an ordinary byte.
void foldEscapes(std::string& escaped, std::string& anyCase) {
  anyCase.assign(escaped.size(), '\0');
  bool folded = false;
  for (std::size_t i = 0; i + 2 < escaped.size(); ++i) {
    if (escaped[i] != '%' || !ascii::isHexDigit(escaped[i + 1]) ||
        !ascii::isHexDigit(escaped[i + 2]))
      continue;
    for (std::size_t digit = i + 1; digit <= i + 2; ++digit) {
      if (escaped[digit] < 'A') continue;  // 0 to 9 have no case
      escaped[digit] = static_cast<char>(escaped[digit] | 0x20);
      anyCase[digit] = 0x20;
      folded = true;
    }
    i += 2;
  }
  if (!folded) anyCase.clear();
}

}  // namespace

SecretReplacer::SecretReplacer(const std::array<SecretPattern, 3>& patterns) {
  for (const SecretPattern& given : patterns) {
    if (given.text.empty()) continue;
    Pattern pattern{given.text, {}};
    if (given.kind == PatternKind::PercentEscaped) foldEscapes(pattern.bytes, pattern.anyCase);
    if (std::find(patterns_.begin(), patterns_.end(), pattern) != patterns_.end()) continue;
    // A first byte is never an escape's digit, so it is compared exactly.
    if (firstBytes_.find(pattern.bytes.front()) == std::string::npos) {
      firstBytes_ += pattern.bytes.front();
    }
    patterns_.push_back(std::move(pattern));
  }
}

std::string SecretReplacer::replace(std::string_view text) const {
  MatchFinder finder(text, *this);
  std::string out;
  std::size_t copied = 0;
  for (auto match = finder.next(0); match; match = finder.next(copied)) {
    out.append(text, copied, match->position - copied);
    out.append(marker);
    copied = match->position + match->length;
  }
  out.append(text, copied);
  return out;
}

std::optional<std::string> SecretReplacer::replaceIfChanged(std::string_view text) const {
  if (!MatchFinder(text, *this).next(0)) return std::nullopt;
  std::string replaced = replace(text);
  // A pattern that is itself the marker is replaced by the same bytes.
  if (replaced == text) return std::nullopt;
  return replaced;
}

bool SecretReplacer::changes(std::string_view text) const {
  return replaceIfChanged(text).has_value();
}

SecretReplacer secretReplacer(std::string_view apiKey) {
  return SecretReplacer({SecretPattern{std::string(apiKey), PatternKind::Exact},
                         SecretPattern{escapeForm(apiKey), PatternKind::PercentEscaped},
                         SecretPattern{escapePathSegment(apiKey), PatternKind::PercentEscaped}});
}

}  // namespace pv
