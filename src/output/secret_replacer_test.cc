/*
 * Checks SecretReplacer's replacing, finding and finder calls, first against tables of texts with
 * their expected results written out, then against a slow matcher that applies the same rules byte
 * by byte. The random tests draw patterns and a text from small alphabets, may add a run that
 * nearly matches one long pattern, and compare the two answers. Similar cases are also laid across
 * a chunk boundary at many splits, for matches that span pieces. A finder has to be asked with
 * starts that do not decrease, and the loops here keep to that.
 */
#include "output/secret_replacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "memory/chunks.h"
#include "memory/text_buffer.h"

namespace pv {
namespace {

// `text` with every match of `replacer` replaced.
std::string replaced(const SecretReplacer& replacer, std::string_view text) {
  // An unchanged text comes back as nothing, so the text itself is the result then. That hides
  // whether a change was reported, which is why several tests check has_value as well.
  return replacer.replaceIfChanged(text).value_or(std::string(text));
}

TEST(SecretReplacerTest, ReplacesEveryFormOfTheKey) {
  struct Case {
    std::string name;
    std::string key;
    std::string text;
    std::string replaced;
  };
  // In "xk%2fk/K%2F" the escaped form of "k/" matches four bytes at 1 and the key itself two bytes
  // at 5; "K%2F" stays, since the K is no escape's digit and keeps its case. For the key "k%2F"
  // the escaped pattern is "k%252F": its escape is "%25", and the "2F" behind it is compared
  // exactly.
  const Case cases[] = {
      {"no occurrence", "abc", "xyz ab bc", "xyz ab bc"},
      {"empty text", "abc", "", ""},
      {"one occurrence", "abc", "xabcy", "x[REDACTED]y"},
      {"the whole text", "abc", "abc", "[REDACTED]"},
      {"a false start just before", "ab", "aab", "a[REDACTED]"},
      {"back to back", "abc", "abcabc", "[REDACTED][REDACTED]"},
      {"overlapping: leftmost wins, remainder stays", "aba", "ababa", "[REDACTED]ba"},
      {"overlapping run of one letter", "aa", "aaaaa", "[REDACTED][REDACTED]a"},
      {"key with a space, as typed", "a b", "x a b y", "x [REDACTED] y"},
      {"key with a space, form escaped", "a b", "q=a+b&r", "q=[REDACTED]&r"},
      {"key with a space, path escaped", "a b", "/a%20b/", "/[REDACTED]/"},
      {"all three forms together", "a b", "a b|a+b|a%20b", "[REDACTED]|[REDACTED]|[REDACTED]"},
      {"forms with different first bytes", " q", "%20q +q  q", "[REDACTED] [REDACTED] [REDACTED]"},
      {"key before its longer escaped form at one position", "k%", "k%25", "[REDACTED]25"},
      {"plus sign kept by the path form", "a+", "a+ a%2B", "[REDACTED] [REDACTED]"},
      {"multi-byte characters escaped in both forms", "\xc3\xa9", "\xc3\xa9 %C3%A9",
       "[REDACTED] [REDACTED]"},
      {"lower-case escapes of a slash", "a/b", "a%2fb", "[REDACTED]"},
      {"lower-case escapes of a multi-byte character", "cl\xc3\xa9", "cl%c3%a9", "[REDACTED]"},
      {"mixed-case escapes", "cl\xc3\xa9", "cl%C3%a9 cl%c3%A9 cl%c3%a9",
       "[REDACTED] [REDACTED] [REDACTED]"},
      {"lower-case escapes in the path form", "a b/", "a%20b%2f", "[REDACTED]"},
      {"the key's own letters keep their case", "A/b", "a%2fb A%2fB A%2fb",
       "a%2fb A%2fB [REDACTED]"},
      {"digits after an escaped percent sign are the key's own", "k%2F", "k%252f k%252F k%2f",
       "k%252f [REDACTED] k%2f"},
      {"leftmost first over forms in either case", "k/", "xk%2fk/K%2F",
       "x[REDACTED][REDACTED]K%2F"},
      {"key inside the marker leaves markers alone", "ACT", "ACTACT", "[REDACTED][REDACTED]"},
      {"key inside the marker word in the text", "RED", "[REDACTED]", "[[REDACTED]ACTED]"},
      {"across a line break", "a\nb", "xa\nby", "x[REDACTED]y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SecretReplacer replacer = secretReplacer(c.key, WrittenForm::AsItIs);
    EXPECT_EQ(replaced(replacer, c.text), c.replaced);
    EXPECT_EQ(replacer.replaceIfChanged(c.text).has_value(), c.replaced != c.text);
    // No key in this table is the marker, so a match and a change go together here. They part in
    // MatchReplacedByItselfIsNoChange.
    EXPECT_EQ(replacer.find(c.text).has_value(), c.replaced != c.text);
  }
}

TEST(SecretReplacerTest, PrefersTheLeftmostMatchThenTheEarlierPattern) {
  struct Case {
    std::string name;
    // Unused places hold an empty pattern, which the constructor drops, so cases with fewer
    // patterns share this type. With no pattern left, the shortest length stays at the largest
    // size_t and the text is turned away as too short.
    std::array<SecretPattern, 3> patterns;
    std::string text;
    std::string replaced;
  };
  // Patterns beyond eight bytes take the border table path. "%2fbcdefgh%2F" has 13 bytes and the
  // core "fbcdefgh%2"; in "%2Fbcdefgh%2 " the whole core matches once the text's F is folded, and
  // only the comparison of the last byte, a space against "f", rejects it.
  const Case cases[] = {
      {"earlier shorter pattern at one position", {{{"ab"}, {"abc"}, {}}}, "abcd", "[REDACTED]cd"},
      {"later longer pattern when the earlier is absent",
       {{{"abx"}, {"abc"}, {}}},
       "abcd",
       "[REDACTED]d"},
      {"leftmost beats pair order", {{{"bc"}, {"abc"}, {}}}, "abc", "[REDACTED]"},
      {"equal patterns act as one", {{{"ab"}, {"ab"}, {"ab"}}}, "abab", "[REDACTED][REDACTED]"},
      {"no patterns change nothing", {}, "abc", "abc"},
      {"an exact pattern keeps the case of its escapes",
       {{{"x%2F"}, {}, {}}},
       "x%2f x%2F",
       "x%2f [REDACTED]"},
      {"an escaped pattern matches its escapes in either case",
       {{{"x%2F", PatternKind::PercentEscaped}, {}, {}}},
       "x%2f x%2F",
       "[REDACTED] [REDACTED]"},
      {"an exact pattern before the escaped one that also matches",
       {{{"x%2F"}, {"x%2F8", PatternKind::PercentEscaped}, {}}},
       "x%2F8 x%2f8",
       "[REDACTED]8 [REDACTED]"},
      {"a percent sign without two hex digits is an ordinary byte",
       {{{"%G1%%aB", PatternKind::PercentEscaped}, {}, {}}},
       "%g1%%ab %G1%%Ab %G1%%AB",
       "%g1%%ab [REDACTED] [REDACTED]"},
      {"an escape cut off at the end is ordinary bytes",
       {{{"a%F", PatternKind::PercentEscaped}, {}, {}}},
       "a%f a%F",
       "a%f [REDACTED]"},
      {"a pattern longer than eight bytes whose first eight match",
       {{{"abcdefghi"}, {"%2fbcdefgh%2F", PatternKind::PercentEscaped}, {}}},
       "abcdefghX abcdefghi %2Fbcdefgh%2 %2Fbcdefgh%2f",
       "abcdefghX [REDACTED] %2Fbcdefgh%2 [REDACTED]"},
      {"a letter after a percent sign that no second digit follows keeps its case",
       {{{"ab%A%2F", PatternKind::PercentEscaped}, {}, {}}},
       "ab%a%2f ab%A%2f",
       "ab%a%2f [REDACTED]"},
      {"an escape that begins before the match leaves the pattern's letters alone",
       {{{"aBc%2F", PatternKind::PercentEscaped}, {}, {}}},
       "%abc%2f %aBc%2f",
       "%abc%2f %[REDACTED]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(replaced(SecretReplacer(c.patterns), c.text), c.replaced);
  }
}

TEST(SecretReplacerTest, MatchReplacedByItselfIsNoChange) {
  SecretReplacer replacer = secretReplacer("[REDACTED]", WrittenForm::AsItIs);
  EXPECT_EQ(replaced(replacer, "a[REDACTED]"), "a[REDACTED]");
  // The replaced text is built in full and then found equal to the input, so the answer is nothing
  // although a match was replaced.
  EXPECT_FALSE(replacer.replaceIfChanged("a[REDACTED]").has_value());
  // The match is there all the same.
  ASSERT_TRUE(replacer.find("a[REDACTED]").has_value());
  EXPECT_EQ(replacer.find("a[REDACTED]")->position, 1u);
}

// Every match the finder gives, asking from the end of the previous one.
std::vector<std::pair<std::size_t, std::size_t>> matchesOf(const SecretReplacer& replacer,
                                                           std::string_view text) {
  std::vector<std::pair<std::size_t, std::size_t>> matches;
  // The finder keeps a span over the view itself, not just over its bytes, so `text` has to stay
  // in place as long as the finder is used.
  SecretReplacer::Finder finder(replacer, {&text, 1});
  // Asking from the end of the last match keeps matches from overlapping. The loop ends because
  // empty patterns are dropped, so a match moves the start on by at least one byte.
  for (std::optional<SecretMatch> match = finder.next(0); match;
       match = finder.next(match->position + match->length)) {
    matches.emplace_back(match->position, match->length);
  }
  return matches;
}

TEST(SecretReplacerTest, FinderGivesTheMatchesLeftmostFirst) {
  const SecretPattern patterns[] = {
      {"ab"}, {"abcd"}, {"x%2F", PatternKind::PercentEscaped}, {"cd"}, {"bcd"}};
  SecretReplacer replacer(patterns);
  using Matches = std::vector<std::pair<std::size_t, std::size_t>>;
  // "ab" wins at 0 over the longer "abcd"; "cd" follows it; "bcd" at 5 is
  // left of the "cd" inside it; the escaped pattern matches in either case.
  EXPECT_EQ(matchesOf(replacer, "abcd bcd x%2f x%2Fab"),
            (Matches{{0, 2}, {2, 2}, {5, 3}, {9, 4}, {14, 4}, {18, 2}}));
  // The finder has no early return for short texts as the replacer has, so the scanners themselves
  // meet the empty text here.
  EXPECT_EQ(matchesOf(replacer, ""), Matches{});
  EXPECT_EQ(matchesOf(replacer, "a b c d"), Matches{});
}

TEST(SecretReplacerTest, FinderSkipsMatchesBeforeTheStartAskedFor) {
  const SecretPattern patterns[] = {{"aa"}, {"aaa"}};
  SecretReplacer replacer(patterns);
  const std::string_view text = "aaaa";
  SecretReplacer::Finder finder(replacer, {&text, 1});
  // Both patterns also match at 0, which lies before the start and must not be reported. At 1 both
  // match again, and "aa" wins because it is listed first.
  EXPECT_EQ(finder.next(1)->position, 1u);
  // A repeated start is allowed: the scanners answer it from the occurrence they kept.
  EXPECT_EQ(finder.next(1)->length, 2u);
  // One byte is left from 3 on, too short for either pattern.
  std::optional<SecretMatch> last = finder.next(3);
  EXPECT_FALSE(last.has_value());
}

TEST(SecretReplacerTest, TakesAnyNumberOfPatterns) {
  std::vector<SecretPattern> patterns;
  for (char c = 'a'; c <= 'h'; ++c) patterns.push_back({std::string(2, c)});
  // The empty pattern would match everywhere and the second "aa" repeats the first; the
  // constructor drops both, so "aaa" gives one marker and a remaining "a".
  patterns.push_back({""});
  patterns.push_back({"aa"});
  SecretReplacer replacer(patterns);
  EXPECT_EQ(replaced(replacer, "aa bb hh ii aaa"),
            "[REDACTED] [REDACTED] [REDACTED] ii [REDACTED]a");
}

// The matching rules written the plain way, as a reference: at each byte in
// turn, each pattern in order compared byte for byte, the digits of each
// escape (a "%" and two hexadecimal digits) in a percent-escaped pattern
// compared without case.
class Reference {
 public:
  explicit Reference(std::span<const SecretPattern> patterns) {
    for (const SecretPattern& given : patterns) {
      // The bytes keep the case they were given in; case is dropped during comparison, not here as
      // in SecretReplacer, so the two do not share that step.
      Pattern pattern{given.text, std::vector<bool>(given.text.size(), false)};
      const std::string& bytes = given.text;
      for (std::size_t i = 0; given.kind == PatternKind::PercentEscaped && i + 2 < bytes.size();
           ++i) {
        // The character functions are undefined for negative values, which a byte such as 0xC3 has
        // where char is signed, hence the casts.
        if (bytes[i] == '%' && std::isxdigit(static_cast<unsigned char>(bytes[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(bytes[i + 2]))) {
          pattern.anyCase[i + 1] = pattern.anyCase[i + 2] = true;
          i += 2;
        }
      }
      patterns_.push_back(std::move(pattern));
    }
  }

  // The leftmost match that begins at or after `from`.
  std::optional<SecretMatch> matchFrom(std::string_view text, std::size_t from) const {
    // Position is the outer loop and pattern order the inner one, which makes the leftmost match
    // win first. With the loops swapped, "bc" before "abc" on "abc" would give the match at 1
    // instead of 0. A start at or past the end gives nothing.
    for (std::size_t at = from; at < text.size(); ++at) {
      for (const Pattern& pattern : patterns_) {
        if (matchesAt(pattern, text, at)) return SecretMatch{at, pattern.bytes.size()};
      }
    }
    return std::nullopt;
  }

  std::string replace(std::string_view text) const {
    std::string out;
    std::size_t copied = 0;
    // The search goes on in the original text behind the match, so an inserted marker is not
    // searched.
    for (auto match = matchFrom(text, 0); match; match = matchFrom(text, copied)) {
      out.append(text.substr(copied, match->position - copied));
      out += "[REDACTED]";
      copied = match->position + match->length;
    }
    out.append(text.substr(copied));
    return out;
  }

 private:
  struct Pattern {
    std::string bytes;
    std::vector<bool> anyCase;
  };

  static bool matchesAt(const Pattern& pattern, std::string_view text, std::size_t at) {
    // matchFrom keeps `at` below the text's size, so the subtraction cannot wrap. Refusing empty
    // patterns here is also what lets the loop in replace move forward.
    if (pattern.bytes.empty() || text.size() - at < pattern.bytes.size()) return false;
    for (std::size_t i = 0; i < pattern.bytes.size(); ++i) {
      char a = text[at + i];
      char b = pattern.bytes[i];
      if (pattern.anyCase[i]) {
        a = static_cast<char>(std::tolower(static_cast<unsigned char>(a)));
        b = static_cast<char>(std::tolower(static_cast<unsigned char>(b)));
      }
      if (a != b) return false;
    }
    return true;
  }

  std::vector<Pattern> patterns_;
};

// Random patterns and texts made of a few pieces (bytes, escapes in either
// case, a "%" cut short), so that patterns match, partly match, overlap and
// hold escapes in both cases often.
class RandomCases {
 public:
  // A fixed seed repeats the same cases from run to run with one standard library; another may map
  // the generator's numbers to a range differently.
  explicit RandomCases(unsigned seed) : random_(seed) {}

  std::string text(std::span<const std::string_view> alphabet, std::size_t longest) {
    std::size_t length = below(longest + 1);
    std::string out;
    while (out.size() < length) out += alphabet[below(alphabet.size())];
    // The last piece may overshoot the length and is cut here, so a text can end inside an escape:
    // "%2F" may leave "%2" or "%".
    out.resize(length);
    return out;
  }

  std::vector<SecretPattern> patterns(std::span<const std::string_view> alphabet) {
    std::vector<SecretPattern> out(1 + below(4));
    for (SecretPattern& pattern : out) {
      // Lengths from 0 to 12 fall on both sides of eight bytes, where the scanner changes its
      // method, and include the empty pattern.
      pattern.text = text(alphabet, 12);
      pattern.kind = below(2) == 0 ? PatternKind::Exact : PatternKind::PercentEscaped;
    }
    return out;
  }

  // Gives a number from 0 to bound - 1. The bound must be at least 1, since 0 would wrap to the
  // largest size_t.
  std::size_t below(std::size_t bound) {
    return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_);
  }

 private:
  std::mt19937 random_;
};

constexpr std::string_view bytesOnly[] = {"a", "A", "%", "2", "f", "F"};
constexpr std::string_view fewBytes[] = {"%", "f", "F", "a"};
// With two letters, patterns often repeat their own beginning, which gives the border table long
// borders to fall back on.
constexpr std::string_view twoLetters[] = {"a", "b"};
constexpr std::string_view escapes[] = {"%2F", "%2f", "%aF", "%Fa", "%A", "%", "%%",
                                        "a",   "A",   "F",   "f",   "2",  "!"};
constexpr std::string_view wider[] = {"a", "A", "%", "2", "f", "F", "0", "B", "b", "!", "\xc3"};
constexpr std::span<const std::string_view> alphabets[] = {bytesOnly, fewBytes, twoLetters, escapes,
                                                           wider};

// A pattern that no text here holds, and a run of bytes it almost matches
// at every byte: put into a case, comparing the patterns at each candidate
// gets costly there, and the scanners take over.
const std::string costlyPattern = std::string(24, 'z') + "y";
// The 24 "z" of the pattern fit at starts 0 to 24 of this run, and the "y" fails each time. In the
// border table, a 25th "z" drops the matched count from 24 to 23 and then raises it to 24 again,
// so one byte costs one step back. No alphabet holds "z" or "y", so drawn patterns cannot match
// inside the run.
const std::string costlyRun(48, 'z');

// Where the costly run goes in a case.
enum class Costly { nowhere, first, inside };

struct Case {
  std::vector<SecretPattern> patterns;
  std::string text;
  // Where the costly run lies in the text, when it has one.
  std::size_t runBegin = 0;
  // One past the run's last byte. Both bounds stay 0 without a run, and then the split test skips
  // nothing.
  std::size_t runEnd = 0;

  std::string describe() const {
    std::string out = "text \"" + text + "\", patterns";
    for (const SecretPattern& pattern : patterns) {
      out += pattern.kind == PatternKind::Exact ? " exact \"" : " escaped \"";
      out += pattern.text + "\"";
    }
    return out;
  }
};

Case drawCase(RandomCases& random, std::span<const std::string_view> alphabet,
              std::size_t longestText, Costly costly) {
  // Braced initializers are evaluated left to right, so the patterns are drawn before the text and
  // a seed gives a stable sequence.
  Case drawn{random.patterns(alphabet), random.text(alphabet, longestText)};
  if (costly == Costly::nowhere) return drawn;
  // The place is random, the end included, so the costly pattern may stand before or after the one
  // that matches.
  drawn.patterns.insert(drawn.patterns.begin() + random.below(drawn.patterns.size() + 1),
                        SecretPattern{costlyPattern});
  drawn.runBegin = costly == Costly::first ? 0 : random.below(drawn.text.size() + 1);
  drawn.runEnd = drawn.runBegin + costlyRun.size();
  drawn.text.insert(drawn.runBegin, costlyRun);
  return drawn;
}

constexpr Costly everyCost[] = {Costly::nowhere, Costly::first, Costly::inside};

TEST(SecretReplacerTest, AgreesWithThePlainRulesOnRandomTexts) {
  RandomCases random(20261216);
  for (int round = 0; round < 10000; ++round) {
    for (Costly costly : everyCost) {
      Case c = drawCase(random, alphabets[round % std::size(alphabets)], 40, costly);
      SCOPED_TRACE(c.describe());
      Reference reference(c.patterns);
      SecretReplacer replacer(c.patterns);
      std::string expected = reference.replace(c.text);
      ASSERT_EQ(replaced(replacer, c.text), expected);
      ASSERT_EQ(replacer.replaceIfChanged(c.text).has_value(), expected != c.text);
      // find runs a fresh scanner per pattern rather than a Finder, so it is compared on its own.
      std::optional<SecretMatch> first = replacer.find(c.text);
      std::optional<SecretMatch> expectedFirst = reference.matchFrom(c.text, 0);
      ASSERT_EQ(first.has_value(), expectedFirst.has_value());
      if (first) {
        ASSERT_EQ(first->position, expectedFirst->position);
        ASSERT_EQ(first->length, expectedFirst->length);
      }
    }
  }
}

TEST(SecretReplacerTest, FinderAgreesWithThePlainRulesFromAnyStart) {
  RandomCases random(7);
  for (int round = 0; round < 3000; ++round) {
    for (Costly costly : everyCost) {
      Case c = drawCase(random, alphabets[round % std::size(alphabets)], 40, costly);
      SCOPED_TRACE(c.describe());
      Reference reference(c.patterns);
      SecretReplacer replacer(c.patterns);
      const std::string_view text = c.text;
      SecretReplacer::Finder finder(replacer, {&text, 1});
      // Starts that move on by a random step, some at the end of the last
      // match, some inside it, and some past the end of the text.
      for (std::size_t from = random.below(3); from <= c.text.size() + 1; from += random.below(4)) {
        std::optional<SecretMatch> found = finder.next(from);
        std::optional<SecretMatch> expected = reference.matchFrom(c.text, from);
        ASSERT_EQ(found.has_value(), expected.has_value()) << "from " << from;
        // Without a match from here, no later start has one either.
        if (!found) break;
        ASSERT_EQ(found->position, expected->position) << "from " << from;
        ASSERT_EQ(found->length, expected->length) << "from " << from;
        // A match begins at or after `from`, so this jump cannot go backwards. The loop then adds
        // 0 to 3 more; a step of 0 without the jump asks the same start again.
        if (random.below(2) == 0) from = found->position + found->length;
      }
    }
  }
}

// A text in two pieces split `split` bytes into `text`: a filler that no
// pattern holds comes first, so that the chunk boundary falls there.
TextBuffer splitAt(std::string_view text, std::size_t split) {
  TextBuffer chunked;
  // Fills the first chunk except for its last `split` bytes, so `split` must not exceed chunkSize.
  // A split of 0 puts the whole text into the second chunk. The "." is in no alphabet and not in
  // the costly pattern.
  chunked.append(chunkSize - split, '.');
  chunked.append(text);
  return chunked;
}

TEST(SecretReplacerTest, TextInPiecesAgreesWithThePlainRulesAtEverySplit) {
  RandomCases random(99);
  for (int round = 0; round < 40; ++round) {
    for (Costly costly : everyCost) {
      Case c = drawCase(random, alphabets[round % std::size(alphabets)], 20, costly);
      Reference reference(c.patterns);
      SecretReplacer replacer(c.patterns);
      std::string expected = reference.replace(c.text);
      for (std::size_t split = 0; split <= c.text.size(); ++split) {
        // Splits well inside the costly run add nothing.
        if (split > c.runBegin + 2 && split + 2 < c.runEnd) continue;
        SCOPED_TRACE(c.describe() + ", split at " + std::to_string(split));
        TextBuffer chunked = splitAt(c.text, split);
        // When the split is the text's whole length, the text ends exactly with the first chunk
        // and no second piece arises.
        ASSERT_EQ(chunked.pieces().size(), split == c.text.size() ? 1u : 2u);
        std::optional<TextBuffer> replaced = replacer.replaceIfChanged(chunked);
        ASSERT_EQ(replaced.has_value(), expected != c.text);
        if (!replaced) continue;
        std::size_t filler = chunkSize - split;
        ASSERT_EQ(replaced->size(), filler + expected.size());
        std::string tail;
        for (std::string_view piece : replaced->pieces()) {
          // Markers change the length, so chunk boundaries in the result need not fall where they
          // did. The filler is therefore counted off across pieces; a piece wholly inside it adds
          // an empty string.
          std::size_t skipped = std::min(filler, piece.size());
          tail.append(piece.substr(skipped));
          filler -= skipped;
        }
        ASSERT_EQ(tail, expected);
      }
    }
  }
}

// Long keys made of a short period, echoed with one byte changed and with
// the case of escapes changed: long partial matches everywhere, which must
// still come out as the plain rules say.
TEST(SecretReplacerTest, LongPeriodicKeysAgreeWithThePlainRules) {
  RandomCases random(3);
  const std::string periods[] = {"ab", "a%2F", "%2f%", "x%aB%", "aaaa%20"};
  for (const std::string& period : periods) {
    std::string key;
    while (key.size() < 300) key += period;
    // The first two differ only in how they treat the case of escapes. The third is the key
    // shifted by one byte with a "!" at its end, so it agrees with long stretches of the echoes
    // before it fails.
    std::vector<SecretPattern> patterns = {{key, PatternKind::Exact},
                                           {key, PatternKind::PercentEscaped},
                                           {key.substr(1) + "!", PatternKind::PercentEscaped}};
    std::string text;
    while (text.size() < 20000) {
      // The offset is below the key's size, so at least one byte is echoed: the text grows, and
      // there is a byte to change. Echoes starting at different offsets join at odd points of the
      // period.
      std::string echoed = key.substr(random.below(key.size()));
      for (int changes = static_cast<int>(random.below(3)); changes > 0; --changes) {
        char& c = echoed[random.below(echoed.size())];
        // Turning "%2F" into "%2f" breaks the exact pattern but not the escaped one, while an
        // ordinary "a" made "A" breaks both. Other bytes become "!".
        c = c == 'a' || c == 'f' ? static_cast<char>(c - 0x20) : c == 'F' ? 'f' : '!';
      }
      text += echoed;
    }
    SCOPED_TRACE("period " + period);
    Reference reference(patterns);
    SecretReplacer replacer(patterns);
    std::string expected = reference.replace(text);
    // Makes sure that the text holds something to replace; otherwise the comparison below could
    // pass without a single match.
    EXPECT_NE(expected, text);
    EXPECT_EQ(replaced(replacer, text), expected);
  }
}

}  // namespace
}  // namespace pv
