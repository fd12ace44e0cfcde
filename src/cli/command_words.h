#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "core/invocation.h"

namespace pv {

// The words of the command line, in one place: the parser accepts them, the
// help text and the usage errors name them, and a test holds the completions
// and the manual page to them.

// What an option sets.
enum class OptionId {
  help,
  json,
  includeWords,
  apiKey,
  baseUrl,
  section,
  page,
  pageSize,
  status,
  sourceType,
};

// One spelling of an option on the command line.
struct OptionEntry {
  std::string_view name;
  OptionId id;
  std::string_view queryKey;  // empty for options that do not set a query key
};

// Every option the parser accepts. Names match byte for byte: no
// abbreviations, no grouping, no other single-dash forms.
inline constexpr std::array<OptionEntry, 11> optionTable = {{
    {"-h", OptionId::help, ""},
    {"--help", OptionId::help, ""},
    {"--json", OptionId::json, ""},
    {"--include-words", OptionId::includeWords, "includeWords"},
    {"--api-key", OptionId::apiKey, ""},
    {"--base-url", OptionId::baseUrl, ""},
    {"--section", OptionId::section, ""},
    {"--page", OptionId::page, "page"},
    {"--page-size", OptionId::pageSize, "pageSize"},
    {"--status", OptionId::status, "status"},
    {"--source-type", OptionId::sourceType, "sourceType"},
}};

// Whether the option takes a value, from "=" or the next argument; the others
// stand alone, or for a boolean take one only after "=".
constexpr bool takesValue(OptionId id) {
  return id != OptionId::help && id != OptionId::json && id != OptionId::includeWords;
}

// The commands, in the order that the usage errors name them.
inline constexpr std::array<Command, 3> commands = {Command::list, Command::status,
                                                    Command::detail};

// The commands' words, in the order of `commands`.
inline constexpr std::array<std::string_view, commands.size()> commandWords = [] {
  std::array<std::string_view, commands.size()> words{};
  for (std::size_t i = 0; i < words.size(); ++i) words[i] = commandName(commands[i]);
  return words;
}();

// The --status values that the help text offers. The service judges them: the
// parser passes any value on.
inline constexpr std::array<std::string_view, 4> listStatuses = {"processing", "success",
                                                                 "completed", "failed"};

// The --source-type values that the help text offers; passed on like --status.
inline constexpr std::array<std::string_view, 4> listSourceTypes = {"direct", "youtube", "realtime",
                                                                    "system_sample"};

// `words` separated by ", ", and by `lastSeparator` before the last one, so
// that a message can say "a, b, or c".
std::string joinWords(std::span<const std::string_view> words,
                      std::string_view lastSeparator = ", ");

}  // namespace pv
