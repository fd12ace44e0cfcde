#include "output/secret_replacer.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/ascii.h"
#include "url/escape.h"

namespace pv {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// Bytes common in text, the commonest first; any other is rarer.
constexpr std::string_view commonBytes = " etaoinsrhldcumfpgwybvkxjqz0123456789";

std::size_t sizeOf(std::span<const std::string_view> pieces) {
  std::size_t size = 0;
  for (std::string_view piece : pieces) size += piece.size();
  return size;
}

// The eight bytes at `bytes` as one word.
std::uint64_t wordAt(const char* bytes) {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, 8);
  return word;
}

// The bytes of `word` that are upper-case hexadecimal letters, with their top
// bit set (the other bits clear).
std::uint64_t upperHexLetters(std::uint64_t word) {
  constexpr std::uint64_t ones = ~std::uint64_t{0} / 255;
  const std::uint64_t low = word & (ones * 127);
  return (ones * (127 + 'F' + 1) - low) & ~word & (low + ones * (127 - 'A' + 1)) & (ones * 128);
}

// How many bytes the text `a` and the core `b` have in common at their start,
// a word at a time (`b` may be read seven bytes beyond its end); with
// `folds`, up to the first upper-case hexadecimal letter of `a` at most,
// whose canonical form depends on its neighbours.
std::size_t commonPrefixLength(std::string_view a, std::string_view b, bool folds) {
  const std::size_t length = std::min(a.size(), b.size());
  std::size_t i = 0;
  for (; i < length && a.size() - i >= 8; i += 8) {
    const std::uint64_t x = wordAt(a.data() + i);
    const std::uint64_t stop = (x ^ wordAt(b.data() + i)) | (folds ? upperHexLetters(x) : 0);
    if (stop != 0) {
      // The first such byte in memory order.
      int bit = std::endian::native == std::endian::little ? std::countr_zero(stop)
                                                           : std::countl_zero(stop);
      return std::min(length, i + static_cast<std::size_t>(bit / 8));
    }
  }
  while (i < length && a[i] == b[i] && !(folds && a[i] >= 'A' && a[i] <= 'F')) ++i;
  return std::min(length, i);
}

// Reads a text given in pieces by its positions in the whole. It steps from
// piece to piece rather than looking the piece up, so reading positions that
// mostly move forward costs, over a whole text, time in proportion to it.
class Cursor {
 public:
  explicit Cursor(std::span<const std::string_view> pieces) : pieces_(pieces) {
    if (!pieces.empty()) piece_ = pieces.front();
  }

  // The bytes from `position` to the end of its piece; empty at the end.
  std::string_view rest(std::size_t position) {
    if (position - begin_ >= piece_.size()) [[unlikely]] {
      while (position < begin_) {
        piece_ = pieces_[--index_];
        begin_ -= piece_.size();
      }
      while (position - begin_ >= piece_.size() && index_ + 1 < pieces_.size()) {
        begin_ += piece_.size();
        piece_ = pieces_[++index_];
      }
      if (position - begin_ >= piece_.size()) return {};
    }
    return {piece_.data() + (position - begin_), piece_.size() - (position - begin_)};
  }
  // The byte at `position`, which is inside the text.
  char at(std::size_t position) { return rest(position).front(); }
  // Appends the bytes from `begin` to `end`, or to the end of the text.
  template <typename Out>
  void copy(std::size_t begin, std::size_t end, Out& out) {
    for (std::string_view bytes; begin < end && !(bytes = rest(begin)).empty();) {
      bytes = bytes.substr(0, end - begin);
      out.append(bytes.data(), bytes.size());
      begin += bytes.size();
    }
  }

 private:
  std::span<const std::string_view> pieces_;
  std::size_t index_ = 0;
  std::string_view piece_;
  std::size_t begin_ = 0;  // where piece_ begins in the whole text
};

}  // namespace

// One pattern's search of a text: at memchr speed to each place that holds
// the pattern's anchor, where its head is compared by one word; on from there
// with its border table, unless the head decides the pattern. Each text byte
// is read a bounded number of times, however much of the pattern the text
// almost matches.
class SecretReplacer::Scanner {
 public:
  Scanner(const Pattern& pattern, std::span<const std::string_view> pieces, std::size_t size)
      : pattern_(pattern),
        size_(size),
        next_(pattern.coreBegin),
        reader_(pieces),
        behind_(pieces) {}

  std::size_t length() const { return pattern_.bytes.size(); }

  // Where the first occurrence that begins at or after `from` begins, or
  // npos; `from` never decreases from one call to the next.
  std::size_t next(std::size_t from) {
    if (found_ != npos && found_ >= from) return found_;
    // No occurrence begins before next_ - coreBegin.
    if (pattern_.bytes.size() <= 8) {
      found_ = candidate(std::max(from, next_ - pattern_.coreBegin));
      next_ = (found_ == npos ? size_ : found_ + 1) + pattern_.coreBegin;
      return found_;
    }
    return found_ = walk(from);
  }

 private:
  // Runs the border table on from next_ to the first occurrence that begins
  // at or after `from`.
  std::size_t walk(std::size_t from) {
    const std::string_view core = pattern_.core();
    const std::size_t coreBegin = pattern_.coreBegin;
    // The search runs on locals, which stay in registers.
    std::size_t next = next_;
    // What is matched begins before `from`, and so do all its borders.
    std::size_t matched = next <= from + coreBegin ? 0 : matched_;
    std::size_t found = npos;
    while (found == npos) {
      if (matched == 0) {
        const std::size_t at = candidate(std::max(from, next - coreBegin));
        next = (at == npos ? size_ : at) + coreBegin;
      }
      if (next >= size_) {
        matched = 0;
        break;
      }
      // The bytes that agree are taken a word at a time, and only a mismatch,
      // or a letter whose canonical form depends on its neighbours, a byte at
      // a time.
      const std::string_view rest = reader_.rest(next);
      const std::size_t same = commonPrefixLength(rest, core.substr(matched), pattern_.foldsCase);
      matched += same;
      next += same;
      if (matched < core.size()) {
        if (same == rest.size()) continue;  // on to the next piece
        const char c = pattern_.foldsCase ? canonicalAt(next) : rest[same];
        while (matched > 0 && core[matched] != c) matched = pattern_.border[matched - 1];
        if (core[matched] == c) ++matched;
        ++next;
      }
      if (matched == core.size()) {
        matched = pattern_.border[matched - 1];
        const std::size_t start = next - core.size() - coreBegin;
        if (start >= from && endsMatch(start)) found = start;
      }
    }
    next_ = next;
    matched_ = matched;
    return found;
  }

  // The first position at or after `from` where the anchor and the pattern's
  // head match; npos when there is none.
  std::size_t candidate(std::size_t from) {
    const std::size_t anchor = pattern_.anchor;
    const char byte = pattern_.bytes[anchor];
    const std::size_t length = pattern_.bytes.size();
    for (std::size_t at = from + anchor;; ++at) {
      const std::string_view rest = reader_.rest(at);
      if (rest.empty()) return npos;
      const void* found = std::memchr(rest.data(), byte, rest.size());
      if (found == nullptr) {
        at += rest.size() - 1;  // on to the next piece
        continue;
      }
      const auto offset = static_cast<std::size_t>(static_cast<const char*>(found) - rest.data());
      at += offset;
      const std::size_t start = at - anchor;
      if (start + length > size_) return npos;
      // The head is read as one word where the piece holds it.
      if (offset >= anchor && rest.size() - (offset - anchor) >= 8
              ? (wordAt(rest.data() + (offset - anchor)) | pattern_.headAnyCase) == pattern_.head
              : headMatchesAt(start))
        return start;
    }
  }

  // Whether the pattern's head matches at `start`, read byte by byte.
  bool headMatchesAt(std::size_t start) {
    const std::size_t length = std::min<std::size_t>(pattern_.bytes.size(), 8);
    std::size_t i = 0;
    while (i < length && pattern_.matches(i, reader_.at(start + i))) ++i;
    return i == length;
  }

  // Whether the bytes outside the core match, for the occurrence of the core
  // that makes the pattern begin at `start`.
  bool endsMatch(std::size_t start) {
    if (pattern_.coreBegin == 0) return true;
    const std::size_t last = pattern_.bytes.size() - 1;
    return start + last < size_ && pattern_.matches(0, behind_.at(start)) &&
           pattern_.matches(1, behind_.at(start + 1)) &&
           pattern_.matches(last, reader_.at(start + last));
  }

  // The text byte at `position` with the letters of an escape in lower case:
  // the two hexadecimal digits after a "%" when both are, as the pattern's
  // are folded.
  char canonicalAt(std::size_t position) {
    const char c = reader_.at(position);
    if (c < 'A' || c > 'F') return c;
    const bool first = position >= 1 && reader_.at(position - 1) == '%' && position + 1 < size_ &&
                       ascii::isHexDigit(reader_.at(position + 1));
    const bool second = position >= 2 && reader_.at(position - 2) == '%' &&
                        ascii::isHexDigit(reader_.at(position - 1));
    return first || second ? static_cast<char>(c | 0x20) : c;
  }

  const Pattern& pattern_;
  const std::size_t size_;
  std::size_t found_ = npos;  // the occurrence found last
  // The next byte of the core to read, and how many bytes of the core end
  // just before it.
  std::size_t next_;
  std::size_t matched_ = 0;
  // Reads at next_; reads the first bytes of an occurrence, which lag behind
  // it, so that both move forward.
  Cursor reader_;
  Cursor behind_;
};

SecretReplacer::SecretReplacer(std::span<const SecretPattern> patterns) {
  for (const SecretPattern& given : patterns) {
    Pattern pattern;
    pattern.bytes = given.text;
    pattern.anyCase.assign(given.text.size(), '\0');
    // The two hexadecimal digits after each "%" of an escaped pattern are
    // lower-cased and marked as matching either case; a "%" that two hex
    // digits do not follow is an ordinary byte.
    std::string& bytes = pattern.bytes;
    for (std::size_t i = 0; given.kind == PatternKind::PercentEscaped && i + 2 < bytes.size();
         ++i) {
      if (bytes[i] != '%' || !ascii::isHexDigit(bytes[i + 1]) || !ascii::isHexDigit(bytes[i + 2]))
        continue;
      for (std::size_t digit = i + 1; digit <= i + 2; ++digit) {
        if (bytes[digit] < 'A') continue;  // 0 to 9 have no case
        bytes[digit] = static_cast<char>(bytes[digit] | 0x20);
        pattern.anyCase[digit] = 0x20;
        pattern.foldsCase = true;
      }
      i += 2;
    }
    if (bytes.empty() || std::any_of(patterns_.begin(), patterns_.end(), [&](const Pattern& p) {
          return p.bytes == bytes && p.anyCase == pattern.anyCase;
        }))
      continue;
    // The first byte is never an escape's digit; the second and the last may
    // be one of an escape that reaches outside the match.
    const std::size_t length = bytes.size();
    pattern.coreBegin = pattern.foldsCase ? 2 : 0;
    const std::size_t coreLength = length - (pattern.foldsCase ? 3 : 0);
    pattern.paddedCore = bytes.substr(pattern.coreBegin, coreLength) + std::string(8, '\0');
    const std::string_view core = pattern.core();
    pattern.border.assign(core.size(), 0);
    for (std::size_t i = 1, length = 0; i < core.size(); pattern.border[i++] = length) {
      while (length > 0 && core[i] != core[length]) length = pattern.border[length - 1];
      if (core[i] == core[length]) ++length;
    }
    // The rarest of the first bytes compared exactly, so that skipping to the
    // next occurrence of the anchor skips far in most texts.
    for (std::size_t i = 1; i < std::min<std::size_t>(length, 16); ++i) {
      if (pattern.anyCase[i] == 0 &&
          commonBytes.find(bytes[i]) > commonBytes.find(bytes[pattern.anchor]))
        pattern.anchor = i;
    }
    // The head: a byte beyond a shorter pattern matches any.
    pattern.head = wordAt((bytes.substr(0, 8) + std::string(8, '\xff')).data());
    pattern.headAnyCase = wordAt((pattern.anyCase.substr(0, 8) + std::string(8, '\xff')).data());
    shortest_ = std::min(shortest_, length);
    patterns_.push_back(std::move(pattern));
  }
}

std::optional<SecretMatch> SecretReplacer::findIn(std::span<const std::string_view> pieces) const {
  const std::size_t size = sizeOf(pieces);
  if (size < shortest_) return std::nullopt;
  // Each pattern searched to its first occurrence in turn, so that nothing is
  // allocated: most texts searched this way hold none, and most do not hold
  // the anchor either, which the forms of a key mostly share.
  SecretMatch best{npos, 0};
  std::optional<char> absent;
  for (const Pattern& pattern : patterns_) {
    const char anchor = pattern.bytes[pattern.anchor];
    if (anchor == absent) continue;
    if (std::none_of(pieces.begin(), pieces.end(),
                     [&](std::string_view piece) { return piece.find(anchor) != npos; })) {
      absent = anchor;
      continue;
    }
    const std::size_t at = Scanner(pattern, pieces, size).next(0);
    if (at < best.position) best = {at, pattern.bytes.size()};
  }
  return best.position == npos ? std::nullopt : std::optional<SecretMatch>(best);
}

SecretReplacer::Finder::Finder(const SecretReplacer& replacer,
                               std::span<const std::string_view> pieces) {
  const std::size_t size = sizeOf(pieces);
  scanners_.reserve(replacer.patterns_.size());
  for (const Pattern& pattern : replacer.patterns_) scanners_.emplace_back(pattern, pieces, size);
}

SecretReplacer::Finder::~Finder() = default;

std::optional<SecretMatch> SecretReplacer::Finder::next(std::size_t from) {
  SecretMatch best{npos, 0};
  for (Scanner& scanner : scanners_) {
    const std::size_t at = scanner.next(from);
    if (at < best.position) best = {at, scanner.length()};
  }
  return best.position == npos ? std::nullopt : std::optional<SecretMatch>(best);
}

namespace {

// Appends `pieces` to `out` with every match replaced; false, with nothing
// appended, when there is none. A key the text holds on every line makes this
// loop run once a line: the finder's search and the copies are built into it
// rather than called.
template <typename Out>
[[gnu::flatten]] bool replaceInto(const SecretReplacer& replacer,
                                  std::span<const std::string_view> pieces, Out& out) {
  SecretReplacer::Finder finder(replacer, pieces);
  std::optional<SecretMatch> match = finder.next(0);
  if (!match) return false;
  if constexpr (std::is_same_v<Out, std::string>) out.reserve(sizeOf(pieces));
  Cursor reader(pieces);
  std::size_t copied = 0;
  for (; match; match = finder.next(copied)) {
    reader.copy(copied, match->position, out);
    out.append(redactionMarker.data(), redactionMarker.size());
    copied = match->position + match->length;
  }
  reader.copy(copied, npos, out);
  return true;
}

}  // namespace

std::optional<std::string> SecretReplacer::replaceIfChanged(std::string_view text) const {
  // Numbers, for one, are mostly shorter than any key.
  if (text.size() < shortest_) return std::nullopt;
  std::string replaced;
  // A pattern that is itself the marker is replaced by the same bytes.
  if (!replaceInto(*this, {&text, 1}, replaced) || replaced == text) return std::nullopt;
  return replaced;
}

std::optional<TextBuffer> SecretReplacer::replaceIfChanged(const TextBuffer& text) const {
  const std::vector<std::string_view> pieces = text.pieces();
  TextBuffer replaced;
  // Both texts fill every chunk but the last, so equal texts have equal pieces.
  if (sizeOf(pieces) < shortest_ || !replaceInto(*this, pieces, replaced) ||
      replaced.pieces() == pieces)
    return std::nullopt;
  return replaced;
}

SecretReplacer secretReplacer(std::string_view apiKey, WrittenForm form) {
  // Equal patterns act as one, so a key that its form leaves as it is has
  // the usual three.
  const SecretPattern patterns[] = {{std::string(apiKey), PatternKind::Exact},
                                    {writtenForm(apiKey, form), PatternKind::Exact},
                                    {escapeForm(apiKey), PatternKind::PercentEscaped},
                                    {escapePathSegment(apiKey), PatternKind::PercentEscaped}};
  return SecretReplacer(patterns);
}

}  // namespace pv
