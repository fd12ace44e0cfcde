/*
 * Checks the escaping functions against literal outputs, and the decoder and validators against
 * accepted and refused inputs. percentDecode and hasWellFormedEscapes run over the same texts,
 * because they must agree on what a malformed escape is. The tables hold NUL and high bytes as
 * well as printable ASCII, so sign or termination mistakes in the byte handling show up.
 */
#include "url/escape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pv {
namespace {

// One input with its expected result from escapePathSegment, escapePath and escapeForm, in that
// order.
struct Escaping {
  std::string text;
  std::string segment;
  std::string path;
  std::string form;
};

TEST(Escape, EscapesEachByteOutsideItsSet) {
  // The NUL case passes a length of 4, since a plain literal would end at its first byte and test
  // an empty string.
  const std::vector<Escaping> cases = {
      {"AZaz09-._~", "AZaz09-._~", "AZaz09-._~", "AZaz09-._~"},
      {"$&+:=@", "$&+:=@", "$&+:=@", "%24%26%2B%3A%3D%40"},
      {",/;", "%2C%2F%3B", ",/;", "%2C%2F%3B"},
      {"? %#", "%3F%20%25%23", "%3F%20%25%23", "%3F+%25%23"},
      {"!'()*[]", "%21%27%28%29%2A%5B%5D", "%21%27%28%29%2A%5B%5D", "%21%27%28%29%2A%5B%5D"},
      {"a/b c", "a%2Fb%20c", "a/b%20c", "a%2Fb+c"},
      {"in progress", "in%20progress", "in%20progress", "in+progress"},
      {"\xC3\xBC", "%C3%BC", "%C3%BC", "%C3%BC"},
      {std::string("\x00\x0A\x7F\xFF", 4), "%00%0A%7F%FF", "%00%0A%7F%FF", "%00%0A%7F%FF"},
      {"", "", "", ""},
  };
  for (const Escaping& want : cases) {
    SCOPED_TRACE(want.text);
    EXPECT_EQ(escapePathSegment(want.text), want.segment);
    EXPECT_EQ(escapePath(want.text), want.path);
    EXPECT_EQ(escapeForm(want.text), want.form);
  }
}

// Brackets and "%2F" survive in a raw path, while a fragment has its "%" escaped to "%25".
TEST(Escape, EscapesFragmentsAndRawPaths) {
  EXPECT_EQ(escapeFragment("a b/?:@!$&'()*+,;=#%"), "a%20b/?:@!$&'()*+,;=%23%25");
  EXPECT_EQ(escapeRawPath("/a%2Fb c/\xC3\xBC[x]"), "/a%2Fb%20c/%C3%BC[x]");
  EXPECT_EQ(escapeRawPath("/a^b`c{d}|\"<>\\"), "/a%5Eb%60c%7Bd%7D%7C%22%3C%3E%5C");
}

TEST(PercentDecode, DecodesWellFormedEscapesOnly) {
  const std::vector<std::pair<std::string, std::string>> decoded = {
      {"a%2Fb", "a/b"}, {"%c3%bc%C3%BC", "\xC3\xBC\xC3\xBC"},
      {"a+b", "a+b"},   {"%00", std::string(1, '\0')},
      {"%2525", "%25"}, {"", ""},
  };
  for (const auto& [text, want] : decoded) {
    SCOPED_TRACE(text);
    auto result = percentDecode(text);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(*result, want);
    EXPECT_TRUE(hasWellFormedEscapes(text));
  }
  // "%%41" fails at its first "%", although a valid escape follows, and "%-1" fails because a sign
  // is no hex digit.
  for (const std::string text : {"%", "a%", "%4", "%zz", "%%41", "%4g", "%-1"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(percentDecode(text).ok());
    EXPECT_FALSE(hasWellFormedEscapes(text));
  }
}

TEST(IsValidEscapedPath, AcceptsOnlyUrlPathBytesAndEscapes) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"", true},      {"/", true},     {"/a%2Fb/", true}, {"/AZaz09-._~!$&'()*+,;=:@[]", true},
      {"/a b", false}, {"/a?b", false}, {"/a#b", false},   {"/\xC3\xBC", false},
      {"/%zz", false}, {"/a%", false},  {"/\"", false},    {"/^", false},
      {"/{}", false},  {"/|", false},   {"/\\", false},
  };
  for (const auto& [text, valid] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(isValidEscapedPath(text), valid);
  }
}

}  // namespace
}  // namespace pv
