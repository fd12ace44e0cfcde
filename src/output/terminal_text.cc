/*
 * Builds the escaped copy in one pass, appending plain runs and replacement escapes in the order
 * of the input.
 */
#include "output/terminal_text.h"

namespace pv {

std::string escapeForTerminal(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  forEachEscapeRun<TerminalTextPolicy>(
      text, [&](std::string_view run) { out += run; },
      [&](std::string_view /*raw*/, std::string_view escape) { out += escape; });
  return out;
}

}  // namespace pv
