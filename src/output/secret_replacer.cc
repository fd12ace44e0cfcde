#include "output/secret_replacer.h"

#include <algorithm>
#include <array>

#include "url/escape.h"

namespace pv {

namespace {

constexpr std::string_view marker = "[REDACTED]";

struct Match {
  std::size_t position;
  std::size_t length;
};

// Walks a text from left to right to its matches. For each distinct first
// byte it remembers where that byte next occurs, so the text is searched with
// memchr-speed finds rather than tested at every byte.
class MatchFinder {
 public:
  MatchFinder(std::string_view text, const std::vector<std::string>& patterns,
              std::string_view firstBytes)
      : text_(text), patterns_(patterns), firstBytes_(firstBytes) {
    for (std::size_t i = 0; i < firstBytes_.size(); ++i) next_[i] = text_.find(firstBytes_[i]);
  }

  // The leftmost match that begins at or after `from`, preferring the earliest
  // pattern at one position; nothing when there is none.
  std::optional<Match> next(std::size_t from) {
    for (std::size_t position = candidate(from); position != std::string_view::npos;
         position = candidate(position + 1)) {
      std::string_view rest = text_.substr(position);
      for (const std::string& pattern : patterns_) {
        if (rest.starts_with(pattern)) return Match{position, pattern.size()};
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
  const std::vector<std::string>& patterns_;
  std::string_view firstBytes_;
  // Where each of the first bytes next occurs; there are at most three.
  std::array<std::size_t, 3> next_{};
};

}  // namespace

SecretReplacer::SecretReplacer(const std::array<std::string, 3>& patterns) {
  for (const std::string& pattern : patterns) {
    if (pattern.empty()) continue;
    if (std::find(patterns_.begin(), patterns_.end(), pattern) != patterns_.end()) continue;
    patterns_.push_back(pattern);
    if (firstBytes_.find(pattern.front()) == std::string::npos) firstBytes_ += pattern.front();
  }
}

std::string SecretReplacer::replace(std::string_view text) const {
  MatchFinder finder(text, patterns_, firstBytes_);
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
  if (!MatchFinder(text, patterns_, firstBytes_).next(0)) return std::nullopt;
  std::string replaced = replace(text);
  // A pattern that is itself the marker is replaced by the same bytes.
  if (replaced == text) return std::nullopt;
  return replaced;
}

bool SecretReplacer::changes(std::string_view text) const {
  return replaceIfChanged(text).has_value();
}

SecretReplacer secretReplacer(std::string_view apiKey) {
  return SecretReplacer({std::string(apiKey), escapeForm(apiKey), escapePathSegment(apiKey)});
}

}  // namespace pv
