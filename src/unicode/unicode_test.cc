#include "unicode/unicode.h"

#include <gtest/gtest.h>

namespace pv {
namespace {

TEST(TrimSpace, TrimsUnicodeWhiteSpaceOnly) {
  struct Case {
    std::string text;
    std::string trimmed;
  } cases[] = {
      {"", ""},
      {" \t\n\v\f\r", ""},
      {"\xc2\x85\xc2\xa0 a b \xe2\x80\x83", "a b"},  // U+0085, U+00A0, U+2003
      {"\xe3\x80\x80x", "x"},                        // U+3000 ideographic space
      {"\xe2\x80\x8bx", "\xe2\x80\x8bx"},            // U+200B is not White_Space
      {" \xff ", "\xff"},                            // an invalid byte is not space
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(trimSpace(c.text), c.trimmed);
  }
}

TEST(FoldCase, AppliesSimpleFolding) {
  EXPECT_TRUE(equalFold("LocalHost", "localhost"));
  // U+212A KELVIN SIGN folds to k; U+0130 has no simple folding to i.
  EXPECT_TRUE(
      equalFold("\xe2\x84\xaa"
                "EY",
                "key"));
  EXPECT_FALSE(equalFold("\xc4\xb0", "i"));
  EXPECT_EQ(foldCase("A\xff"), "a\xff");
  // U+00DF sharp s has no simple folding to "ss".
  EXPECT_FALSE(equalFold("\xc3\x9f", "ss"));
}

}  // namespace
}  // namespace pv
