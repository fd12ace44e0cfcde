/*
 * Joins words into one text for messages; two words get just the last separator, one gets none.
 */
#include "cli/command_words.h"

namespace pv {

std::string joinWords(std::span<const std::string_view> words, std::string_view lastSeparator) {
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) text += i + 1 == words.size() ? lastSeparator : std::string_view(", ");
    text += words[i];
  }
  return text;
}

}  // namespace pv
