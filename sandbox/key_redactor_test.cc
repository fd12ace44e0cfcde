/*
 * Checks the escaped spellings of a key and that text holding them, or the plain key, is redacted.
 */
#include "key_redactor.h"

#include <gtest/gtest.h>

namespace pv::sandbox {
namespace {

TEST(KeyEscaping, EscapesAsAClientPutsTheKeyIntoAUrl) {
  EXPECT_EQ(formEscaped("sk live+ü/$~"), "sk+live%2B%C3%BC%2F%24~");
  EXPECT_EQ(pathSegmentEscaped("sk live+ü/$~"), "sk%20live+%C3%BC%2F$~");
}

TEST(KeyRedactor, HidesEveryFormOfTheKeyWithEscapesInEitherCase) {
  KeyRedactor redactor("sk live+ü");
  struct Case {
    std::string text;
    std::string redacted;
  };
  // Hexadecimal digits may mix cases, as in "%Bc", but the key's own letters may not change case,
  // and a part of the key is left alone.
  const Case cases[] = {
      {"GET /r/sk live+ü", "GET /r/[REDACTED]"},
      {"GET /r/sk%20live+%C3%BC/status", "GET /r/[REDACTED]/status"},
      {"GET /r/sk%20live+%c3%bc/status", "GET /r/[REDACTED]/status"},
      {"GET /r?status=sk+live%2B%C3%BC", "GET /r?status=[REDACTED]"},
      {"GET /r?status=sk+live%2b%c3%Bc&x=1", "GET /r?status=[REDACTED]&x=1"},
      {"sk live+üsk+live%2B%C3%BC", "[REDACTED][REDACTED]"},
      {"sk live+u sk%20live", "sk live+u sk%20live"},
      {"SK LIVE+Ü", "SK LIVE+Ü"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(redactor.redact(row.text), row.redacted);
  }
}

// Both escaped forms are "k%25ab". Case is ignored for the "25" only, so "k%25AB" stays, as does
// "k%AB", which differs from the plain key.
TEST(KeyRedactor, ComparesAKeyThatHoldsAPercentSignExactly) {
  KeyRedactor redactor("k%ab");
  EXPECT_EQ(redactor.redact("/k%ab/k%AB/k%25ab/k%25AB"), "/[REDACTED]/k%AB/[REDACTED]/k%25AB");
}

}  // namespace
}  // namespace pv::sandbox
