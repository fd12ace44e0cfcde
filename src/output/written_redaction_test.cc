#include "output/written_redaction.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "output/terminal_text.h"

namespace pv {
namespace {

struct Case {
  std::string name;
  std::string key;
  WrittenForm form;
  std::string text;
  std::optional<std::string> redacted;
};

// Each form's escapes, and keys spelled through them: the escape of a
// character the text holds, an escape entered or left halfway, and the key
// written with its own characters escaped.
TEST(RedactWritten, FindsTheKeyWhereverTheWrittenFormSpellsIt) {
  const Case cases[] = {
      {"ESC on a terminal", R"(k\u001b-1)", WrittenForm::TerminalText, "a k\x1b-1 b",
       "a [REDACTED] b"},
      {"backslash doubled on a terminal", R"(k\\1)", WrittenForm::TerminalText, "k\\1",
       "[REDACTED]"},
      {"a key holding a backslash, on a terminal", R"(k\1)", WrittenForm::TerminalText, "x k\\1 y",
       "x [REDACTED] y"},
      {"invalid byte on a terminal", R"(k\xff)", WrittenForm::TerminalText, "k\xff", "[REDACTED]"},
      {"C1 control on a terminal", R"(\u0085k)", WrittenForm::TerminalText, "\xc2\x85k",
       "[REDACTED]"},
      {"the match begins inside an escape", "u001bk", WrittenForm::TerminalText, "a\x1bk",
       "a[REDACTED]"},
      {"the match ends inside an escape", "k\\u00", WrittenForm::JsonString, "k\x01z",
       "[REDACTED]z"},
      {"JSON: less-than", R"(k\u003c1)", WrittenForm::JsonString, "k<1", "[REDACTED]"},
      {"JSON: quotation mark", R"(k\"1)", WrittenForm::JsonString, "k\"1", "[REDACTED]"},
      {"JSON: line feed", R"(k\n1)", WrittenForm::JsonString, "k\n1", "[REDACTED]"},
      {"JSON: invalid byte", R"(k\ufffd)", WrittenForm::JsonString, "k\xfe", "[REDACTED]"},
      {"JSON: DEL stays raw through a pipe", R"(k\u007f)", WrittenForm::JsonString, "k\x7f",
       std::nullopt},
      {"JSON: DEL escaped on a terminal", R"(k\u007f)", WrittenForm::TerminalJsonString, "k\x7f",
       "[REDACTED]"},
      {"JSON: the key with a quotation mark, as sent", R"(k"1)", WrittenForm::JsonString, "a k\"1",
       "a [REDACTED]"},
      {"as it is: escapes are the text's own", R"(k\n1)", WrittenForm::AsItIs, "k\n1",
       std::nullopt},
      {"nothing to find", "secret", WrittenForm::TerminalText, "\x1b[31m red", std::nullopt},
      {"plain text keeps the usual rule", "aba", WrittenForm::TerminalText, "ababa\x1b",
       "[REDACTED]ba\x1b"},
      {"escaped forms of the key are still found", "k 1", WrittenForm::JsonString,
       "k+1 k%201 k%20"
       "1",
       "[REDACTED] [REDACTED] [REDACTED]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(redactWritten(c.text, c.form, secretReplacer(c.key, c.form)), c.redacted);
  }
}

// A match that begins or ends inside a character takes the whole character:
// the bytes left of it would be written as escapes of their own, right
// beside the marker, where they spell the key again (alone, as the written
// form of a key that is one byte of a character, or with the text before).
TEST(RedactWritten, AMatchInsideACharacterTakesTheWholeCharacter) {
  const Case cases[] = {
      {"JSON, a key that is the first byte of a character", "\xc3", WrittenForm::JsonString,
       "a \xc3\xa9", "a [REDACTED]"},
      {"terminal, a key that is the last byte of a character", "\xa9", WrittenForm::TerminalText,
       "\xc3\xa9 b", "[REDACTED] b"},
      {"JSON, with the text before", "\xa9k\\ufffd", WrittenForm::JsonString,
       "\xc3\xa9k\xc3\xa9k\xff", "\xc3\xa9k[REDACTED]"},
      {"terminal, with the text before", "\xa9k\\xc3", WrittenForm::TerminalText,
       "\xc3\xa9k\xc3\xa9k\xc3", "\xc3\xa9k[REDACTED]"},
      {"the match ends inside a character", "\\u0001k\xc3", WrittenForm::JsonString,
       "\x01k\xc3\xa9", "[REDACTED]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SecretReplacer replacer = secretReplacer(c.key, c.form);
    std::optional<std::string> redacted = redactWritten(c.text, c.form, replacer);
    EXPECT_EQ(redacted, c.redacted);
    ASSERT_TRUE(redacted);
    std::string shown = writtenForm(*redacted, c.form);
    EXPECT_EQ(shown.find(c.key), std::string::npos) << shown;
    EXPECT_EQ(shown.find(writtenForm(c.key, c.form)), std::string::npos) << shown;
  }
}

// As it is, nothing is escaped: a cut character stays bytes, written as
// they are.
TEST(RedactWritten, AsItIsReplacesBytes) {
  SecretReplacer replacer = secretReplacer("\xc3", WrittenForm::AsItIs);
  EXPECT_EQ(redactWritten("\xc3\xa9", WrittenForm::AsItIs, replacer), "[REDACTED]\xa9");
}

// What is shown after redaction is the redacted text escaped: no key left in
// it, and every escape of the text kept whole.
TEST(RedactWritten, TheShownTextHoldsNoKey) {
  const std::string key = R"(\u001b)";
  const std::string text = "\x1b\x1b[2K\\u001b\x1b";
  SecretReplacer replacer = secretReplacer(key, WrittenForm::TerminalText);
  std::optional<std::string> redacted = redactWritten(text, WrittenForm::TerminalText, replacer);
  ASSERT_TRUE(redacted);
  std::string shown = escapeForTerminal(*redacted);
  EXPECT_EQ(shown, "[REDACTED][REDACTED][2K[REDACTED][REDACTED]");
  EXPECT_EQ(shown.find(key), std::string::npos);
}

}  // namespace
}  // namespace pv
