#include "output/secret_replacer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

#include "core/ascii.h"
#include "url/escape.h"

namespace pv {

namespace {

constexpr std::string_view marker = "[REDACTED]";
constexpr std::size_t npos = std::string_view::npos;

bool isUpperHexLetter(char c) {
  return c >= 'A' && c <= 'F';
}

// How many bytes `a` and `b` have in common at their start.
std::size_t commonPrefixLength(std::string_view a, std::string_view b) {
  std::size_t length = std::min(a.size(), b.size());
  std::size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) {
      std::uint64_t differ = x ^ y;
      // The first differing byte in memory order.
      int bit = std::endian::native == std::endian::little ? std::countr_zero(differ)
                                                           : std::countl_zero(differ);
      return i + static_cast<std::size_t>(bit / 8);
    }
  }
  while (i < length && a[i] == b[i]) ++i;
  return i;
}

// A text in one piece.
class WholeText {
 public:
  explicit WholeText(std::string_view text) : text_(text) {}

  std::size_t size() const { return text_.size(); }

  // Reads the text; the same interface as PiecewiseText's.
  class Cursor {
   public:
    Cursor() = default;
    explicit Cursor(const WholeText& text) : text_(text.text_) {}

    // The byte at `position`, which is inside the text.
    char at(std::size_t position) const { return text_[position]; }
    // The bytes from `position`, which is inside the text, on to the end of
    // its piece.
    std::string_view rest(std::size_t position) const { return text_.substr(position); }
    // The first position at or after `from` that holds `c`, or npos.
    std::size_t find(char c, std::size_t from) const { return text_.find(c, from); }
    // Appends the bytes from `begin` to `end`.
    template <typename Out>
    void copy(std::size_t begin, std::size_t end, Out& out) const {
      out.append(text_.data() + begin, end - begin);
    }

   private:
    std::string_view text_;
  };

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

  std::size_t size() const { return starts_.back(); }

  // Reads the text from one piece at a time. It steps from piece to piece
  // rather than looking the piece up, so reading positions that mostly move
  // forward costs, over a whole text, time in proportion to the text.
  class Cursor {
   public:
    Cursor() = default;
    explicit Cursor(const PiecewiseText& text) : text_(&text) {
      if (!text.pieces_.empty()) enter(0);
    }

    // The byte at `position`, which is inside the text.
    char at(std::size_t position) {
      if (position - begin_ >= piece_.size()) moveTo(position);
      return piece_[position - begin_];
    }
    // The bytes from `position`, which is inside the text, on to the end of
    // its piece.
    std::string_view rest(std::size_t position) {
      if (position - begin_ >= piece_.size()) moveTo(position);
      return piece_.substr(position - begin_);
    }
    // The first position at or after `from` that holds `c`, or npos.
    std::size_t find(char c, std::size_t from) {
      if (from >= text_->size()) return npos;
      moveTo(from);
      std::size_t found = piece_.find(c, from - begin_);
      while (found == npos) {
        if (index_ + 1 == text_->pieces_.size()) return npos;
        enter(index_ + 1);
        found = piece_.find(c);
      }
      return begin_ + found;
    }
    // Appends the bytes from `begin` to `end`.
    template <typename Out>
    void copy(std::size_t begin, std::size_t end, Out& out) {
      while (begin < end) {
        moveTo(begin);
        std::size_t here = std::min(end, begin_ + piece_.size()) - begin;
        out.append(piece_.substr(begin - begin_, here));
        begin += here;
      }
    }

   private:
    void enter(std::size_t index) {
      index_ = index;
      piece_ = text_->pieces_[index];
      begin_ = text_->starts_[index];
    }
    // Enters the piece that holds `position`, which is inside the text.
    void moveTo(std::size_t position) {
      std::size_t index = index_;
      while (position >= text_->starts_[index + 1]) ++index;
      while (position < text_->starts_[index]) --index;
      enter(index);
    }

    const PiecewiseText* text_ = nullptr;
    std::size_t index_ = 0;
    std::string_view piece_;
    std::size_t begin_ = 0;
  };

 private:
  std::span<const std::string_view> pieces_;
  std::span<const std::size_t> starts_;
};

}  // namespace

// The occurrences come in the order they end, which for one pattern is the
// order they begin; so the first that begins at or after `from` is the first
// found there, and the scanner never goes back.
template <typename Text>
class SecretReplacer::Scanner {
 public:
  Scanner() = default;
  Scanner(const Pattern& pattern, const Text& text)
      : pattern_(&pattern), head_(text), behind_(text), size_(text.size()) {}

  // Where the first occurrence that begins at or after `from` begins, or
  // npos; `from` never decreases from one call to the next.
  std::size_t next(std::size_t from) {
    if (from >= size_) return npos;
    return pattern_->coreLength == 0 ? nextWhole(from) : nextByBorders(from);
  }

 private:
  std::size_t nextByBorders(std::size_t from) {
    const Pattern& pattern = *pattern_;
    const std::string_view core = pattern.core();
    const std::size_t coreBegin = pattern.coreBegin;
    // A partial match that began before `from` is of no use, so when all of
    // them did the search starts afresh there.
    if (from + coreBegin >= next_) {
      next_ = from + coreBegin;
      matched_ = 0;
    }
    for (;;) {
      if (matched_ == 0) {
        // Nothing matched yet: on to the next byte that can begin a match,
        // at memchr speed.
        std::size_t start = head_.find(pattern.bytes.front(), next_ - coreBegin);
        if (start == npos || pattern.bytes.size() > size_ - start) {
          next_ = size_ + coreBegin;
          return npos;
        }
        next_ = start + coreBegin;
      } else if (next_ >= size_) {
        return npos;
      }
      if (coreBegin == 0) {
        // Compared exactly, so the bytes that agree are taken a word at a
        // time, and only a mismatch is taken a byte at a time.
        std::string_view rest = head_.rest(next_);
        std::size_t same = commonPrefixLength(rest, core.substr(matched_));
        matched_ += same;
        next_ += same;
        if (matched_ < core.size()) {
          if (same == rest.size()) continue;  // on to the next piece
          char c = rest[same];
          while (matched_ > 0 && core[matched_] != c) matched_ = pattern.border[matched_ - 1];
          if (core[matched_] == c) ++matched_;
          ++next_;
        }
      } else {
        char c = canonicalAt(next_);
        while (matched_ > 0 && core[matched_] != c) matched_ = pattern.border[matched_ - 1];
        if (core[matched_] == c) ++matched_;
        ++next_;
      }
      if (matched_ == core.size()) {
        matched_ = pattern.border[matched_ - 1];
        std::size_t start = next_ - core.size() - coreBegin;
        if (start >= from && (coreBegin == 0 || endsMatch(start))) return start;
      }
    }
  }

  // For a pattern without a core: compared whole at each byte that can begin
  // it, which costs at most three bytes' comparisons each.
  std::size_t nextWhole(std::size_t from) {
    const Pattern& pattern = *pattern_;
    const std::size_t length = pattern.bytes.size();
    for (std::size_t start = std::max(from, next_);; ++start) {
      start = head_.find(pattern.bytes.front(), start);
      if (start == npos || length > size_ - start) {
        next_ = size_;
        return npos;
      }
      std::size_t i = 1;
      while (i < length && matchesAt(head_, start + i, i)) ++i;
      if (i == length) {
        next_ = start + 1;
        return start;
      }
    }
  }

  // Whether the text byte at `position` matches the pattern's byte `i`.
  bool matchesAt(typename Text::Cursor& cursor, std::size_t position, std::size_t i) const {
    return static_cast<char>(cursor.at(position) | pattern_->anyCase[i]) == pattern_->bytes[i];
  }

  // Whether the bytes outside the core match, for the occurrence of the core
  // that makes the pattern begin at `start`.
  bool endsMatch(std::size_t start) {
    std::size_t last = pattern_->bytes.size() - 1;
    return start + last < size_ && matchesAt(behind_, start, 0) &&
           matchesAt(behind_, start + 1, 1) && matchesAt(head_, start + last, last);
  }

  // The text byte at `position` with the letters of an escape in lower case:
  // the two hexadecimal digits after a "%" when both are, as foldEscapes
  // folds them in the pattern.
  char canonicalAt(std::size_t position) {
    char c = head_.at(position);
    if (!isUpperHexLetter(c)) return c;
    auto folded = static_cast<char>(c | 0x20);
    if (position >= 1 && head_.at(position - 1) == '%') {
      return position + 1 < size_ && ascii::isHexDigit(head_.at(position + 1)) ? folded : c;
    }
    if (position >= 2 && head_.at(position - 2) == '%' && ascii::isHexDigit(head_.at(position - 1)))
      return folded;
    return c;
  }

  const Pattern* pattern_ = nullptr;
  // Reads at the scanning position.
  typename Text::Cursor head_;
  // Reads the first bytes of an occurrence, which lag behind the scanning
  // position; a cursor of their own keeps both moving forward.
  typename Text::Cursor behind_;
  std::size_t size_ = 0;
  // The next byte to read: of the core, or of the whole pattern without one.
  std::size_t next_ = 0;
  // How many bytes of the core end just before `next_`.
  std::size_t matched_ = 0;
};

// Most texts need no more than the patterns tried at each byte that begins
// one, those bytes found at memchr speed, one search for each distinct first
// byte whatever the number of patterns. But comparing whole patterns at each
// such byte can take the text's length times a pattern's, so the bytes
// compared are counted; once they pass a few per byte of text, plus one
// reading of every pattern, the rest of the text goes to one scanner per
// pattern, each of which reads it once, and the leftmost of their
// occurrences is the match. Either way a walk takes time in proportion to
// the text and the patterns (times the number of patterns).
template <typename Text>
class SecretReplacer::MatchFinder {
 public:
  MatchFinder(const Text& text, const SecretReplacer& replacer)
      : text_(text), patterns_(replacer.patterns_), compared_(text) {
    const std::string& bytes = replacer.firstBytes_;
    if (bytes.size() <= fewFirsts_.size()) {
      firsts_ = std::span<First>(fewFirsts_.data(), bytes.size());
    } else {
      manyFirsts_.resize(bytes.size());
      firsts_ = manyFirsts_;
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      First& first = firsts_[i];
      first.byte = bytes[i];
      first.reader = typename Text::Cursor(text);
      first.next = first.reader.find(first.byte, 0);
    }
    budget_ = replacer.totalLength_ + slack;
  }
  MatchFinder(const MatchFinder&) = delete;
  MatchFinder& operator=(const MatchFinder&) = delete;

  // The leftmost match that begins at or after `from`, preferring the earliest
  // pattern at one position; nothing when there is none.
  std::optional<SecretMatch> next(std::size_t from) {
    if (scanning_) return scannersNext(from);
    for (std::size_t position = candidate(from); position != npos;
         position = candidate(position + 1)) {
      if (firstCandidate_ == npos) firstCandidate_ = position;
      if (comparedBytes_ > budget_ + perByte * (position - firstCandidate_)) {
        startScanners();
        return scannersNext(from);
      }
      std::string_view rest = compared_.rest(position);
      std::uint64_t head = 0;
      bool wholeHead = rest.size() >= 8;
      if (wholeHead) std::memcpy(&head, rest.data(), 8);
      for (const Pattern& pattern : patterns_) {
        if (wholeHead && (((head | pattern.headAnyCase) ^ pattern.head) & pattern.headMask) != 0) {
          ++comparedBytes_;
          continue;
        }
        // Past its first eight bytes, a pattern is compared byte by byte.
        std::size_t same = wholeHead && pattern.bytes.size() <= 8 ? pattern.bytes.size()
                                                                  : agreeing(pattern, position);
        comparedBytes_ += same + 1;
        if (same == pattern.bytes.size()) return SecretMatch{position, same};
      }
    }
    return std::nullopt;
  }

 private:
  // Ordinary texts compare one or two bytes per pattern at each candidate,
  // well below this; the scanners themselves cost a few steps per byte.
  static constexpr std::size_t perByte = 4;
  static constexpr std::size_t slack = 16;

  // A distinct first byte of the patterns, and where it next occurs.
  struct First {
    char byte = 0;
    typename Text::Cursor reader;
    std::size_t next = npos;
  };
  struct Slot {
    Scanner<Text> scanner;
    bool searched = false;
    // Where the scanner's last occurrence begins; npos once there are none.
    std::size_t found = npos;
  };

  // The first position at or after `from` that holds the first byte of some
  // pattern.
  std::size_t candidate(std::size_t from) {
    std::size_t best = npos;
    for (First& first : firsts_) {
      if (first.next < from) first.next = first.reader.find(first.byte, from);
      best = std::min(best, first.next);
    }
    return best;
  }

  // How many bytes of `pattern` match the text from `position` on, up to the
  // first that does not.
  std::size_t agreeing(const Pattern& pattern, std::size_t position) {
    const std::string_view bytes = pattern.bytes;
    std::size_t same = 0;
    while (same < bytes.size() && position + same < text_.size()) {
      std::string_view rest = compared_.rest(position + same);
      std::size_t wanted = std::min(rest.size(), bytes.size() - same);
      std::size_t here = 0;
      if (pattern.anyCase.empty()) {
        here = commonPrefixLength(rest, bytes.substr(same));
      } else {
        while (here < wanted &&
               static_cast<char>(rest[here] | pattern.anyCase[same + here]) == bytes[same + here])
          ++here;
      }
      same += here;
      if (here < wanted) break;
    }
    return same;
  }

  void startScanners() {
    scanning_ = true;
    slots_.resize(patterns_.size());
    for (std::size_t i = 0; i < patterns_.size(); ++i) slots_[i].scanner = {patterns_[i], text_};
  }

  std::optional<SecretMatch> scannersNext(std::size_t from) {
    std::size_t best = npos;
    std::size_t length = 0;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      Slot& slot = slots_[i];
      if (!slot.searched || slot.found < from) {
        slot.found = slot.scanner.next(from);
        slot.searched = true;
      }
      if (slot.found < best) {
        best = slot.found;
        length = patterns_[i].bytes.size();
      }
    }
    if (best == npos) return std::nullopt;
    return SecretMatch{best, length};
  }

  const Text& text_;
  const std::vector<Pattern>& patterns_;
  // Replacers mostly have one to three first bytes, which then need no
  // allocation: one finder is made for each text redacted.
  std::array<First, 3> fewFirsts_;
  std::vector<First> manyFirsts_;
  std::span<First> firsts_;
  // Reads the bytes compared with the patterns.
  typename Text::Cursor compared_;
  // The bytes compared with patterns so far, and how many more than a few per
  // byte of text from the first candidate on may be.
  std::size_t comparedBytes_ = 0;
  std::size_t budget_ = 0;
  std::size_t firstCandidate_ = npos;
  // The scanners, once they have taken over.
  bool scanning_ = false;
  std::vector<Slot> slots_;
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

// The border table of `core` (see SecretReplacer::Pattern::border).
std::vector<std::size_t> bordersOf(std::string_view core) {
  std::vector<std::size_t> border(core.size(), 0);
  std::size_t length = 0;
  for (std::size_t i = 1; i < core.size(); ++i) {
    while (length > 0 && core[i] != core[length]) length = border[length - 1];
    if (core[i] == core[length]) ++length;
    border[i] = length;
  }
  return border;
}

}  // namespace

SecretReplacer::SecretReplacer(std::initializer_list<SecretPattern> patterns)
    : SecretReplacer(std::span<const SecretPattern>(patterns.begin(), patterns.size())) {}

SecretReplacer::SecretReplacer(std::span<const SecretPattern> patterns) {
  for (const SecretPattern& given : patterns) {
    if (given.text.empty()) continue;
    Pattern pattern;
    pattern.bytes = given.text;
    if (given.kind == PatternKind::PercentEscaped) foldEscapes(pattern.bytes, pattern.anyCase);
    if (std::any_of(patterns_.begin(), patterns_.end(), [&](const Pattern& earlier) {
          return earlier.bytes == pattern.bytes && earlier.anyCase == pattern.anyCase;
        }))
      continue;
    std::size_t length = pattern.bytes.size();
    if (pattern.anyCase.empty()) {
      pattern.coreLength = length;
    } else if (length > 3) {
      // The first byte is never an escape's digit; the second and the last
      // may be one of an escape that reaches outside the match.
      pattern.coreBegin = 2;
      pattern.coreLength = length - 3;
    }
    pattern.border = bordersOf(pattern.core());
    std::array<char, 8> head{};
    std::array<char, 8> headAnyCase{};
    std::array<unsigned char, 8> headMask{};
    for (std::size_t i = 0; i < std::min<std::size_t>(length, 8); ++i) {
      head[i] = pattern.bytes[i];
      if (!pattern.anyCase.empty()) headAnyCase[i] = pattern.anyCase[i];
      headMask[i] = 0xff;
    }
    std::memcpy(&pattern.head, head.data(), 8);
    std::memcpy(&pattern.headAnyCase, headAnyCase.data(), 8);
    std::memcpy(&pattern.headMask, headMask.data(), 8);
    // A first byte is never an escape's digit, so it is compared exactly.
    if (firstBytes_.find(pattern.bytes.front()) == std::string::npos) {
      firstBytes_ += pattern.bytes.front();
    }
    shortest_ = std::min(shortest_, length);
    totalLength_ += length;
    patterns_.push_back(std::move(pattern));
  }
}

template <typename Text, typename Out>
void SecretReplacer::replaceInto(const Text& text, MatchFinder<Text>& finder,
                                 std::optional<SecretMatch> match, Out& out) const {
  typename Text::Cursor reader(text);
  std::size_t copied = 0;
  for (; match; match = finder.next(copied)) {
    reader.copy(copied, match->position, out);
    out.append(marker);
    copied = match->position + match->length;
  }
  reader.copy(copied, text.size(), out);
}

std::string SecretReplacer::replace(std::string_view text) const {
  WholeText whole(text);
  MatchFinder<WholeText> finder(whole, *this);
  std::string out;
  out.reserve(text.size());
  replaceInto(whole, finder, finder.next(0), out);
  return out;
}

std::optional<std::string> SecretReplacer::replaceIfChanged(std::string_view text) const {
  // Most texts of a document are shorter than any key.
  if (text.size() < shortest_) return std::nullopt;
  WholeText whole(text);
  MatchFinder<WholeText> finder(whole, *this);
  std::optional<SecretMatch> first = finder.next(0);
  if (!first) return std::nullopt;
  std::string replaced;
  replaced.reserve(text.size());
  replaceInto(whole, finder, first, replaced);
  // A pattern that is itself the marker is replaced by the same bytes.
  if (replaced == text) return std::nullopt;
  return replaced;
}

bool SecretReplacer::changes(std::string_view text) const {
  return replaceIfChanged(text).has_value();
}

std::optional<TextBuffer> SecretReplacer::replaceIfChanged(const TextBuffer& text) const {
  std::vector<std::string_view> pieces = text.pieces();
  std::vector<std::size_t> starts = PiecewiseText::startsOf(pieces);
  PiecewiseText whole(pieces, starts);
  if (whole.size() < shortest_) return std::nullopt;
  MatchFinder<PiecewiseText> finder(whole, *this);
  std::optional<SecretMatch> first = finder.next(0);
  if (!first) return std::nullopt;
  TextBuffer replaced;
  replaceInto(whole, finder, first, replaced);
  // A pattern that is itself the marker is replaced by the same bytes. Both
  // texts fill every chunk but the last, so equal texts have equal pieces.
  if (replaced.pieces() == pieces) return std::nullopt;
  return replaced;
}

class SecretReplacer::Finder::State {
 public:
  State(const SecretReplacer& replacer, std::string_view searched)
      : text(searched), finder(text, replacer) {}

  WholeText text;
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
