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

// Visits the bytes of the text that hold a pattern's first byte, in order,
// found at memchr speed, one search for each distinct first byte whatever the
// number of patterns, and compares each pattern's head there. A pattern
// longer than its head that agrees is searched on with its border table until
// an occurrence or until nothing of it is left matched; either way that says
// where the next occurrence is or how far there is none, so its head is not
// compared again before then. Each pattern reads each byte at most once, so a
// walk takes time in proportion to the text and the patterns, times the
// number of patterns, however much of a pattern the text almost matches.
template <typename Text>
class SecretReplacer::Search {
 public:
  Search(const SecretReplacer& replacer, const Text& text)
      : patterns_(replacer.patterns_),
        heads_(replacer.heads_),
        size_(text.size()),
        compared_(text) {
    if (patterns_.size() <= fewStates_.size()) {
      states_ = std::span<State>(fewStates_.data(), patterns_.size());
    } else {
      manyStates_.resize(patterns_.size());
      states_ = manyStates_;
    }
    for (std::size_t i = 0; i < patterns_.size(); ++i) {
      const Pattern& pattern = patterns_[i];
      State& state = states_[i];
      state.length = pattern.bytes.size();
      state.reader = state.behind = typename Text::Cursor(text);
    }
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
  }
  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;

  // The leftmost match that begins at or after `from`, preferring the earliest
  // pattern at one position; nothing when there is none. `from` never
  // decreases from one call to the next.
  std::optional<SecretMatch> next(std::size_t from) {
    State* const states = states_.data();
    const std::size_t count = states_.size();
    // An occurrence before `from` is passed, and its pattern searches on.
    for (std::size_t i = 0; anyFound_ && i < count; ++i) {
      if (states[i].found && states[i].ahead < from) {
        states[i].found = false;
        searchOn(patterns_[i], states[i], from);
      }
    }
    for (std::size_t at = candidate(from); at != npos;) {
      std::string_view rest = compared_.rest(at);
      std::uint64_t word = 0;
      const bool wholeHead = rest.size() >= 8;
      std::size_t i = 0;
      if (wholeHead) {
        std::memcpy(&word, rest.data(), 8);
        // Nothing begins before the first pattern whose head agrees: an
        // occurrence found or searched for begins where its head agrees.
        while (i < count && !heads_[i].agreesWith(word)) ++i;
        if (i == count) {
          at = candidate(at + 1);
          continue;
        }
        // The head decides a short pattern.
        if (patterns_[i].coreLength == 0 && states[i].ahead <= at) {
          return SecretMatch{at, states[i].length};
        }
      }
      std::size_t after = at + 1;  // where the next occurrence may begin
      if (i == 0) after = npos;
      for (; i < count; ++i) {
        State& state = states[i];
        if (state.ahead > at) {
          after = std::min(after, state.ahead);
          continue;
        }
        if (state.found) return SecretMatch{at, state.length};
        const Pattern& pattern = patterns_[i];
        if (wholeHead ? !heads_[i].agreesWith(word) : !headAgrees(pattern, at)) {
          after = std::min(after, at + 1);
          continue;
        }
        if (pattern.coreLength == 0) return SecretMatch{at, state.length};
        // The head agreed: eight bytes matched of a pattern compared exactly,
        // and of the core of one that is not, the five that the head alone
        // shows in canonical form (the sixth depends on the byte after).
        state.next = at + (pattern.coreBegin == 0 ? 8 : 7);
        state.matched = state.next - at - pattern.coreBegin;
        searchOn(pattern, state, from);
        if (state.found && state.ahead == at) return SecretMatch{at, state.length};
        after = std::min(after, state.ahead);
      }
      at = candidate(after);
    }
    return std::nullopt;
  }

 private:
  // Where one pattern's search stands: the occurrence found at `ahead`, the
  // first at or after the `from` of the call that found it; or none found,
  // and none that begins before `ahead` either. It holds what is compared at
  // each candidate byte, so that comparing reads one place.
  struct State {
    std::size_t ahead = 0;
    bool found = false;
    std::size_t length = 0;
    // The next byte of the core to read, and how many bytes of the core end
    // just before it.
    std::size_t next = 0;
    std::size_t matched = 0;
    // Reads at `next`; reads the first bytes of an occurrence, which lag
    // behind it, so that both move forward.
    typename Text::Cursor reader;
    typename Text::Cursor behind;
  };
  // A distinct first byte of the patterns, and where it next occurs.
  struct First {
    char byte = 0;
    typename Text::Cursor reader;
    std::size_t next = npos;
  };

  // The first position at or after `from` that holds the first byte of some
  // pattern.
  std::size_t candidate(std::size_t from) {
    if (from >= size_) return npos;
    std::size_t best = npos;
    for (First& first : firsts_) {
      if (first.next < from) first.next = first.reader.find(first.byte, from);
      best = std::min(best, first.next);
    }
    return best;
  }

  // Whether the head of `pattern` matches the text at `at`, byte by byte:
  // where fewer than eight bytes are left in the piece.
  bool headAgrees(const Pattern& pattern, std::size_t at) {
    std::size_t length = std::min<std::size_t>(pattern.bytes.size(), 8);
    if (length > size_ - at) return false;
    for (std::size_t i = 0; i < length; ++i) {
      if (!matchesAt(pattern, compared_, at + i, i)) return false;
    }
    return true;
  }

  // Runs the border-table search of `pattern` on from where `state` stands,
  // until it finds an occurrence that begins at or after `from` or has
  // nothing of the pattern matched.
  void searchOn(const Pattern& pattern, State& state, std::size_t from) {
    const std::string_view core = pattern.core();
    const std::size_t* border = pattern.border.data();
    const std::size_t coreBegin = pattern.coreBegin;
    std::size_t next = state.next;
    std::size_t matched = state.matched;
    // The core byte `c` read at `next`.
    auto step = [&](char c) {
      while (matched > 0 && core[matched] != c) matched = border[matched - 1];
      if (core[matched] == c) ++matched;
      ++next;
    };
    for (;;) {
      if (next >= size_) {
        state.ahead = npos;
        break;
      }
      if (coreBegin == 0) {
        // Compared exactly, so the bytes that agree are taken a word at a
        // time, and only a mismatch is taken a byte at a time.
        std::string_view rest = state.reader.rest(next);
        std::size_t same = commonPrefixLength(rest, core.substr(matched));
        matched += same;
        next += same;
        if (matched < core.size()) {
          if (same == rest.size()) continue;  // on to the next piece
          step(rest[same]);
        }
      } else {
        step(canonicalAt(state.reader, next));
      }
      if (matched == core.size()) {
        matched = border[matched - 1];
        std::size_t start = next - core.size() - coreBegin;
        if (start >= from && (coreBegin == 0 || endsMatch(pattern, state, start))) {
          state.found = true;
          state.ahead = start;
          anyFound_ = true;
          break;
        }
      }
      if (matched == 0) {
        state.ahead = next - coreBegin;
        break;
      }
    }
    state.next = next;
    state.matched = matched;
  }

  // Whether the text byte at `position` matches the pattern's byte `i`.
  static bool matchesAt(const Pattern& pattern, typename Text::Cursor& cursor, std::size_t position,
                        std::size_t i) {
    char anyCase = pattern.anyCase.empty() ? '\0' : pattern.anyCase[i];
    return static_cast<char>(cursor.at(position) | anyCase) == pattern.bytes[i];
  }

  // Whether the bytes outside the core match, for the occurrence of the core
  // that makes the pattern begin at `start`.
  bool endsMatch(const Pattern& pattern, State& state, std::size_t start) {
    std::size_t last = pattern.bytes.size() - 1;
    return start + last < size_ && matchesAt(pattern, state.behind, start, 0) &&
           matchesAt(pattern, state.behind, start + 1, 1) &&
           matchesAt(pattern, state.reader, start + last, last);
  }

  // The text byte at `position` with the letters of an escape in lower case:
  // the two hexadecimal digits after a "%" when both are, as foldEscapes
  // folds them in the pattern.
  char canonicalAt(typename Text::Cursor& text, std::size_t position) const {
    char c = text.at(position);
    if (!isUpperHexLetter(c)) return c;
    auto folded = static_cast<char>(c | 0x20);
    if (position >= 1 && text.at(position - 1) == '%') {
      return position + 1 < size_ && ascii::isHexDigit(text.at(position + 1)) ? folded : c;
    }
    if (position >= 2 && text.at(position - 2) == '%' && ascii::isHexDigit(text.at(position - 1)))
      return folded;
    return c;
  }

  const std::vector<Pattern>& patterns_;
  const std::vector<Head>& heads_;
  const std::size_t size_;
  // Reads the heads compared with the patterns.
  typename Text::Cursor compared_;
  // Replacers mostly have up to four patterns and three first bytes, which
  // then need no allocation: a search is made for each text redacted.
  std::array<State, 4> fewStates_;
  std::vector<State> manyStates_;
  std::span<State> states_;
  std::array<First, 3> fewFirsts_;
  std::vector<First> manyFirsts_;
  std::span<First> firsts_;
  // Whether a pattern has found an occurrence: most never do.
  bool anyFound_ = false;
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
    if (length > 8) {
      // The first byte is never an escape's digit; the second and the last
      // may be one of an escape that reaches outside the match.
      pattern.coreBegin = pattern.anyCase.empty() ? 0 : 2;
      pattern.coreLength = pattern.anyCase.empty() ? length : length - 3;
      pattern.border = bordersOf(pattern.core());
    }
    std::array<char, 8> bytes{};
    std::array<char, 8> anyCase{};
    std::array<unsigned char, 8> mask{};
    for (std::size_t i = 0; i < std::min<std::size_t>(length, 8); ++i) {
      bytes[i] = pattern.bytes[i];
      if (!pattern.anyCase.empty()) anyCase[i] = pattern.anyCase[i];
      mask[i] = 0xff;
    }
    Head head;
    std::memcpy(&head.bytes, bytes.data(), 8);
    std::memcpy(&head.anyCase, anyCase.data(), 8);
    std::memcpy(&head.mask, mask.data(), 8);
    heads_.push_back(head);
    // A first byte is never an escape's digit, so it is compared exactly.
    if (firstBytes_.find(pattern.bytes.front()) == std::string::npos) {
      firstBytes_ += pattern.bytes.front();
    }
    shortest_ = std::min(shortest_, length);
    patterns_.push_back(std::move(pattern));
  }
}

template <typename Text, typename Out>
void SecretReplacer::replaceInto(const Text& text, Search<Text>& search, SecretMatch first,
                                 Out& out) {
  typename Text::Cursor reader(text);
  std::size_t copied = 0;
  for (std::optional<SecretMatch> match = first; match; match = search.next(copied)) {
    reader.copy(copied, match->position, out);
    out.append(redactionMarker);
    copied = match->position + match->length;
  }
  reader.copy(copied, text.size(), out);
}

std::optional<SecretMatch> SecretReplacer::find(std::string_view text) const {
  // Most texts of a document are shorter than any key.
  if (text.size() < shortest_) return std::nullopt;
  WholeText whole(text);
  return Search<WholeText>(*this, whole).next(0);
}

std::optional<SecretMatch> SecretReplacer::find(std::span<const std::string_view> pieces) const {
  if (pieces.size() == 1) return find(pieces.front());
  std::vector<std::size_t> starts = PiecewiseText::startsOf(pieces);
  PiecewiseText whole(pieces, starts);
  if (whole.size() < shortest_) return std::nullopt;
  return Search<PiecewiseText>(*this, whole).next(0);
}

std::optional<std::string> SecretReplacer::replaceIfChanged(std::string_view text) const {
  if (text.size() < shortest_) return std::nullopt;
  WholeText whole(text);
  Search<WholeText> search(*this, whole);
  std::optional<SecretMatch> first = search.next(0);
  if (!first) return std::nullopt;
  std::string replaced;
  replaced.reserve(text.size());
  replaceInto(whole, search, *first, replaced);
  // A pattern that is itself the marker is replaced by the same bytes.
  if (replaced == text) return std::nullopt;
  return replaced;
}

std::optional<TextBuffer> SecretReplacer::replaceIfChanged(const TextBuffer& text) const {
  std::vector<std::string_view> pieces = text.pieces();
  std::vector<std::size_t> starts = PiecewiseText::startsOf(pieces);
  PiecewiseText whole(pieces, starts);
  if (whole.size() < shortest_) return std::nullopt;
  Search<PiecewiseText> search(*this, whole);
  std::optional<SecretMatch> first = search.next(0);
  if (!first) return std::nullopt;
  TextBuffer replaced;
  replaceInto(whole, search, *first, replaced);
  // A pattern that is itself the marker is replaced by the same bytes. Both
  // texts fill every chunk but the last, so equal texts have equal pieces.
  if (replaced.pieces() == pieces) return std::nullopt;
  return replaced;
}

class SecretReplacer::Finder::State {
 public:
  State(const SecretReplacer& replacer, std::string_view searched)
      : text(searched), search(replacer, text) {}

  WholeText text;
  Search<WholeText> search;
};

SecretReplacer::Finder::Finder(const SecretReplacer& replacer, std::string_view text)
    : state_(std::make_unique<State>(replacer, text)) {}
SecretReplacer::Finder::~Finder() = default;

std::optional<SecretMatch> SecretReplacer::Finder::next(std::size_t from) {
  return state_->search.next(from);
}

SecretReplacer secretReplacer(std::string_view apiKey, WrittenForm form) {
  // Equal patterns act as one, so a key that its form leaves as it is has
  // the usual three.
  return SecretReplacer({SecretPattern{std::string(apiKey), PatternKind::Exact},
                         SecretPattern{writtenForm(apiKey, form), PatternKind::Exact},
                         SecretPattern{escapeForm(apiKey), PatternKind::PercentEscaped},
                         SecretPattern{escapePathSegment(apiKey), PatternKind::PercentEscaped}});
}

}  // namespace pv
