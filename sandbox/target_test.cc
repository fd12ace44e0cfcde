/*
 * Checks the decoding of single strings and whole query strings with tables of inputs, including
 * malformed ones.
 */
#include "target.h"

#include <gtest/gtest.h>

namespace pv::sandbox {
namespace {

TEST(PercentDecode, DecodesEscapesAndOptionallyPlus) {
  struct Case {
    std::string text;
    bool plusIsSpace;
    std::optional<std::string> decoded;
  };
  // "%2B" must stay "+" even when plus means space, since only a literal plus is turned. The last
  // four rows are escapes that are cut short or have a wrong digit.
  const Case cases[] = {
      {"rec-7", false, "rec-7"},   {"a%2Fb%20c", false, "a/b c"}, {"%c3%BC", false, "\xC3\xBC"},
      {"a+b", false, "a+b"},       {"a+b", true, "a b"},          {"%2B", true, "+"},
      {"%", false, std::nullopt},  {"%4", false, std::nullopt},   {"%G1", false, std::nullopt},
      {"ab%", true, std::nullopt},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(percentDecode(row.text, row.plusIsSpace), row.decoded);
  }
}

TEST(ParseQuery, FormDecodesPairsAndKeepsTheLastOfARepeatedKey) {
  using Pairs = std::map<std::string, std::string>;
  struct Case {
    std::string query;
    Pairs pairs;
  };
  // In "flag&=x&&a=", `flag` and `a` get empty values, while "=x" and the empty pair disappear.
  // "k%3D=v%26w" shows that splitting comes before decoding.
  const Case cases[] = {
      {"", {}},
      {"page=2&status=in+progress", {{"page", "2"}, {"status", "in progress"}}},
      {"page=1&page=3", {{"page", "3"}}},
      {"flag&=x&&a=", {{"a", ""}, {"flag", ""}}},
      {"bad=%zz&ok=1", {{"ok", "1"}}},
      {"k%3D=v%26w", {{"k=", "v&w"}}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.query);
    EXPECT_EQ(parseQuery(row.query), row.pairs);
  }
}

}  // namespace
}  // namespace pv::sandbox
