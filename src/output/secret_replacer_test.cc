#include "output/secret_replacer.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace pv {
namespace {

TEST(SecretReplacerTest, ReplacesEveryFormOfTheKey) {
  struct Case {
    std::string name;
    std::string key;
    std::string text;
    std::string replaced;
  };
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
    SecretReplacer replacer = secretReplacer(c.key);
    EXPECT_EQ(replacer.replace(c.text), c.replaced);
    EXPECT_EQ(replacer.changes(c.text), c.replaced != c.text);
    EXPECT_EQ(replacer.replaceIfChanged(c.text).value_or(c.text), c.replaced);
  }
}

TEST(SecretReplacerTest, PrefersTheLeftmostMatchThenTheEarlierPattern) {
  struct Case {
    std::string name;
    std::array<SecretPattern, 3> patterns;
    std::string text;
    std::string replaced;
  };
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SecretReplacer(c.patterns).replace(c.text), c.replaced);
  }
}

TEST(SecretReplacerTest, MatchReplacedByItselfIsNoChange) {
  SecretReplacer replacer = secretReplacer("[REDACTED]");
  EXPECT_EQ(replacer.replace("a[REDACTED]"), "a[REDACTED]");
  EXPECT_FALSE(replacer.changes("a[REDACTED]"));
  EXPECT_FALSE(replacer.replaceIfChanged("a[REDACTED]").has_value());
}

// Every match the finder gives, asking from the end of the previous one.
std::vector<std::pair<std::size_t, std::size_t>> matchesOf(const SecretReplacer& replacer,
                                                           std::string_view text) {
  std::vector<std::pair<std::size_t, std::size_t>> matches;
  SecretReplacer::Finder finder(replacer, text);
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
  EXPECT_EQ(matchesOf(replacer, ""), Matches{});
  EXPECT_EQ(matchesOf(replacer, "a b c d"), Matches{});
}

TEST(SecretReplacerTest, FinderSkipsMatchesBeforeTheStartAskedFor) {
  SecretReplacer replacer({SecretPattern{"aa"}, SecretPattern{"aaa"}});
  SecretReplacer::Finder finder(replacer, "aaaa");
  EXPECT_EQ(finder.next(1)->position, 1u);
  EXPECT_EQ(finder.next(1)->length, 2u);
  std::optional<SecretMatch> last = finder.next(3);
  EXPECT_FALSE(last.has_value());
}

TEST(SecretReplacerTest, TakesAnyNumberOfPatterns) {
  std::vector<SecretPattern> patterns;
  for (char c = 'a'; c <= 'h'; ++c) patterns.push_back({std::string(2, c)});
  patterns.push_back({""});
  patterns.push_back({"aa"});
  SecretReplacer replacer(patterns);
  EXPECT_EQ(replacer.replace("aa bb hh ii aaa"), "[REDACTED] [REDACTED] [REDACTED] ii [REDACTED]a");
}

}  // namespace
}  // namespace pv
