#include "output/secret_replacer.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "core/ascii.h"
#include "url/escape.h"

namespace pv {

namespace {

constexpr std::string_view marker = "[REDACTED]";

// A text in one piece.
class WholeText {
 public:
  explicit WholeText(std::string_view text) : text_(text) {}

  std::size_t find(char c, std::size_t from) const { return text_.find(c, from); }
  // The text from `position` on.
  std::string_view from(std::size_t position, std::size_t /*wanted*/,
                        std::string& /*scratch*/) const {
    return {text_.data() + position, text_.size() - position};
  }
  template <typename Out>
  void copy(std::size_t begin, std::size_t end, Out& out) const {
    out.append(text_.data() + begin, end - begin);
  }
  std::size_t size() const { return text_.size(); }

 private:
  std::string_view text_;
};

// A text in pieces, read as one: a view of the pieces and of where each
// starts in the whole text (startsOf).
class PiecewiseText {
 public:
  PiecewiseText(std::span<const std::string_view> pieces, std::span<const std::size_t> starts)
      : pieces_(pieces), starts_(starts) {}

  // Where each of `pieces` starts in the whole text, and the text's size last.
  static std::vector<std::size_t> startsOf(std::span<const std::string_view> pieces) {
    std::vector<std::size_t> starts;
    starts.reserve(pieces.size() + 1);
    std::size_t offset = 0;
    for (std::string_view piece : pieces) {
      starts.push_back(offset);
      offset += piece.size();
    }
    starts.push_back(offset);
    return starts;
  }

  std::size_t find(char c, std::size_t from) const {
    for (std::size_t i = pieceAt(from); i < pieces_.size(); ++i) {
      std::size_t start = std::max(from, starts_[i]) - starts_[i];
      std::size_t found = pieces_[i].find(c, start);
      if (found != std::string_view::npos) return starts_[i] + found;
    }
    return std::string_view::npos;
  }
  // The text from `position` on, at least `wanted` bytes of it where the text
  // has them: the rest of the piece, or the bytes gathered across pieces.
  std::string_view from(std::size_t position, std::size_t wanted, std::string& scratch) const {
    std::size_t i = pieceAt(position);
    std::string_view rest = pieces_[i].substr(position - starts_[i]);
    if (rest.size() >= wanted || i + 1 == pieces_.size()) return rest;
    scratch.clear();
    copy(position, std::min(position + wanted, size()), scratch);
    return scratch;
  }
  template <typename Out>
  void copy(std::size_t begin, std::size_t end, Out& out) const {
    for (std::size_t i = pieceAt(begin); i < pieces_.size() && starts_[i] < end; ++i) {
      std::size_t from = std::max(begin, starts_[i]) - starts_[i];
      std::size_t to = std::min(end, starts_[i + 1]) - starts_[i];
      out.append(pieces_[i].substr(from, to - from));
    }
  }
  std::size_t size() const { return starts_.back(); }

 private:
  // The piece that holds `position`; the last one for the end of the text.
  std::size_t pieceAt(std::size_t position) const {
    auto after = std::upper_bound(starts_.begin(), starts_.end() - 1, position);
    return static_cast<std::size_t>(after - starts_.begin()) - 1;
  }

  std::span<const std::string_view> pieces_;
  std::span<const std::size_t> starts_;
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
template <typename Text>
class SecretReplacer::MatchFinder {
 public:
  MatchFinder(const Text& text, const SecretReplacer& replacer)
      : text_(text),
        patterns_(replacer.patterns_),
        firstBytes_(replacer.firstBytes_),
        longest_(replacer.longest_),
        next_(firstBytes_.size()) {
    for (std::size_t i = 0; i < firstBytes_.size(); ++i) next_[i] = text_.find(firstBytes_[i], 0);
  }

  // The leftmost match that begins at or after `from`, preferring the earliest
  // pattern at one position; nothing when there is none.
  std::optional<SecretMatch> next(std::size_t from) {
    for (std::size_t position = candidate(from); position != std::string_view::npos;
         position = candidate(position + 1)) {
      std::string_view rest = text_.from(position, longest_, scratch_);
      for (const Pattern& pattern : patterns_) {
        if (pattern.beginsWith(rest)) return SecretMatch{position, pattern.bytes.size()};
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

  Text text_;
  const std::vector<Pattern>& patterns_;
  std::string_view firstBytes_;
  std::size_t longest_;
  // Where each of the first bytes next occurs.
  std::vector<std::size_t> next_;
  // The bytes of a candidate that spans pieces.
  std::string scratch_;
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

SecretReplacer::SecretReplacer(std::initializer_list<SecretPattern> patterns)
    : SecretReplacer(std::span<const SecretPattern>(patterns.begin(), patterns.size())) {}

SecretReplacer::SecretReplacer(std::span<const SecretPattern> patterns) {
  for (const SecretPattern& given : patterns) {
    if (given.text.empty()) continue;
    Pattern pattern{given.text, {}};
    if (given.kind == PatternKind::PercentEscaped) foldEscapes(pattern.bytes, pattern.anyCase);
    if (std::find(patterns_.begin(), patterns_.end(), pattern) != patterns_.end()) continue;
    // A first byte is never an escape's digit, so it is compared exactly.
    if (firstBytes_.find(pattern.bytes.front()) == std::string::npos) {
      firstBytes_ += pattern.bytes.front();
    }
    longest_ = std::max(longest_, pattern.bytes.size());
    shortest_ = std::min(shortest_, pattern.bytes.size());
    patterns_.push_back(std::move(pattern));
  }
}

template <typename Text, typename Out>
void SecretReplacer::replaceInto(const Text& text, Out& out) const {
  MatchFinder<Text> finder(text, *this);
  std::size_t copied = 0;
  for (auto match = finder.next(0); match; match = finder.next(copied)) {
    text.copy(copied, match->position, out);
    out.append(marker);
    copied = match->position + match->length;
  }
  text.copy(copied, text.size(), out);
}

std::string SecretReplacer::replace(std::string_view text) const {
  std::string out;
  replaceInto(WholeText(text), out);
  return out;
}

std::optional<std::string> SecretReplacer::replaceIfChanged(std::string_view text) const {
  // Most texts of a document are shorter than any key.
  if (text.size() < shortest_) return std::nullopt;
  if (!MatchFinder<WholeText>(WholeText(text), *this).next(0)) return std::nullopt;
  std::string replaced = replace(text);
  // A pattern that is itself the marker is replaced by the same bytes.
  if (replaced == text) return std::nullopt;
  return replaced;
}

bool SecretReplacer::changes(std::string_view text) const {
  return replaceIfChanged(text).has_value();
}

std::optional<ChunkedText> SecretReplacer::replaceIfChanged(const ChunkedText& text) const {
  std::vector<std::string_view> pieces = text.pieces();
  std::vector<std::size_t> starts = PiecewiseText::startsOf(pieces);
  PiecewiseText whole(pieces, starts);
  if (!MatchFinder<PiecewiseText>(whole, *this).next(0)) return std::nullopt;
  ChunkedText replaced;
  replaceInto(whole, replaced);
  // A pattern that is itself the marker is replaced by the same bytes. Both
  // texts fill every chunk but the last, so equal texts have equal pieces.
  if (replaced.pieces() == pieces) return std::nullopt;
  return replaced;
}

class SecretReplacer::Finder::State {
 public:
  State(const SecretReplacer& replacer, std::string_view text)
      : finder(WholeText(text), replacer) {}

  MatchFinder<WholeText> finder;
};

SecretReplacer::Finder::Finder(const SecretReplacer& replacer, std::string_view text)
    : state_(std::make_unique<State>(replacer, text)) {}
SecretReplacer::Finder::Finder(Finder&&) noexcept = default;
SecretReplacer::Finder& SecretReplacer::Finder::operator=(Finder&&) noexcept = default;
SecretReplacer::Finder::~Finder() = default;

std::optional<SecretMatch> SecretReplacer::Finder::next(std::size_t from) {
  return state_->finder.next(from);
}

SecretReplacer secretReplacer(std::string_view apiKey) {
  return SecretReplacer({SecretPattern{std::string(apiKey), PatternKind::Exact},
                         SecretPattern{escapeForm(apiKey), PatternKind::PercentEscaped},
                         SecretPattern{escapePathSegment(apiKey), PatternKind::PercentEscaped}});
}

}  // namespace pv
