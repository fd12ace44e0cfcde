/*
 * Compares escapeForTerminal with the exact text expected for controls, backslashes, valid UTF-8
 * and broken UTF-8. Inputs are written as bytes, so each case fixes which branch of
 * forEachTerminalRun handles them.
 */
#include "output/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

namespace pv {
namespace {

TEST(TerminalText, EscapesWhatATerminalWouldActOn) {
  struct Case {
    std::string name;
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"empty", "", ""},
      {"plain text", "Weekly sync, 10:00", "Weekly sync, 10:00"},
      {"line feed and tab stay", "a\tb\nc\n", "a\tb\nc\n"},
      {"escape starting a CSI", "\x1b[2Kred", "\\u001b[2Kred"},
      {"OSC that retitles the window", "\x1b]0;owned\x07", "\\u001b]0;owned\\u0007"},
      {"carriage return, backspace, vertical tab, form feed", "a\rb\bc\vd\fe",
       "a\\u000db\\u0008c\\u000bd\\u000ce"},
      {"NUL and unit separator", std::string("\0\x1f", 2), "\\u0000\\u001f"},
      {"DEL", "x\x7fy", "x\\u007fy"},
      {"first and last C1 control", "\xc2\x80\xc2\x9f", "\\u0080\\u009f"},
      {"one-character CSI",
       "\xc2\x9b"
       "31mFAKE",
       "\\u009b31mFAKE"},
      {"next line U+0085", "a\xc2\x85z", "a\\u0085z"},
      {"no-break space and other characters stay", "\xc2\xa0\xc3\xa9\xe2\x80\xa8\xf0\x9f\x94\x91",
       "\xc2\xa0\xc3\xa9\xe2\x80\xa8\xf0\x9f\x94\x91"},
      {"backslash doubled so that escapes read back", "C:\\u001b\\", "C:\\\\u001b\\\\"},
      {"stray continuation byte",
       "a\x9b"
       "b",
       "a\\x9bb"},
      {"cut-off sequence", "\xe2\x80", "\\xe2\\x80"},
      {"overlong form", "\xc0\xaf", "\\xc0\\xaf"},
      {"lone lead byte of a C1 control", "\xc2", "\\xc2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(escapeForTerminal(c.text), c.shown);
  }
}

}  // namespace
}  // namespace pv
