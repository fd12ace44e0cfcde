#include "cli/parse_args.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "cli/command_words.h"
#include "core/ascii.h"
#include "unicode/unicode.h"

namespace pv {

namespace {

constexpr std::array<std::string_view, 6> trueWords = {"1", "t", "T", "true", "True", "TRUE"};
constexpr std::array<std::string_view, 6> falseWords = {"0", "f", "F", "false", "False", "FALSE"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// The command whose word is exactly `word`, byte for byte.
std::optional<Command> commandNamed(std::string_view word) {
  for (Command command : commands) {
    if (commandName(command) == word) return command;
  }
  return std::nullopt;
}

// The section whose name is exactly `name`, byte for byte.
std::optional<DetailSection> sectionNamed(std::string_view name) {
  for (DetailSection section : detailSections) {
    if (sectionName(section) == name) return section;
  }
  return std::nullopt;
}

const OptionEntry* findOption(std::string_view name) {
  auto found = std::find_if(optionTable.begin(), optionTable.end(),
                            [name](const OptionEntry& entry) { return entry.name == name; });
  return found == optionTable.end() ? nullptr : &*found;
}

// An option argument cut at its first "="; the inline value may be empty and hold further "=".
struct SplitOption {
  std::string_view name;
  std::optional<std::string_view> inlineValue;
};

SplitOption splitOption(std::string_view arg) {
  std::size_t equals = arg.find('=');
  if (equals == std::string_view::npos) return {arg, std::nullopt};
  return {arg.substr(0, equals), arg.substr(equals + 1)};
}

// A lone "-" counts as an option too, so it can never become a positional argument.
bool isOption(std::string_view arg) {
  return !arg.empty() && arg.front() == '-';
}

// A following argument that starts with a single "-" (a negative number, "-h", a lone "-") is
// still a value; only one of two or more bytes starting with "--" is not.
bool startsLongOption(std::string_view arg) {
  return arg.starts_with("--");
}

std::optional<bool> parseBoolean(std::string_view word) {
  if (contains(trueWords, word)) return true;
  if (contains(falseWords, word)) return false;
  return std::nullopt;
}

// The plain decimal digits of a whole number of at least 1 that fits a signed 64-bit integer.
// A "-" sign is refused by the digit test: every such number is below 1 or out of range.
std::optional<std::string> canonicalPositive(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !std::all_of(text.begin(), text.end(), ascii::isDigit)) return std::nullopt;
  std::int64_t number = 0;
  std::from_chars_result parsed = std::from_chars(text.data(), text.data() + text.size(), number);
  if (parsed.ec != std::errc() || number < 1) return std::nullopt;
  return std::to_string(number);
}

Error optionError(std::string_view name, std::string_view problem) {
  return Error(std::string(name) + " " + std::string(problem));
}

// Walks the arguments left to right, filling the invocation and stopping at the first error.
class Parser {
 public:
  Parser(const std::vector<std::string>& args, Invocation& invocation)
      : args_(args), invocation_(invocation) {}

  Status walk() {
    while (next_ < args_.size()) {
      const std::string& arg = args_[next_++];
      Status status = isOption(arg) ? option(arg) : positional(arg);
      if (!status) return status;
    }
    return {};
  }

  // The command word met by the walk, if any.
  std::optional<Command> command() const { return command_; }

 private:
  Status option(std::string_view arg) {
    SplitOption split = splitOption(arg);
    const OptionEntry* entry = findOption(split.name);
    if (entry == nullptr) return Error("unknown option");
    if (entry->id == OptionId::help) return errHelpRequested;
    if (!takesValue(entry->id)) return booleanOption(*entry, split.inlineValue);
    return valueOption(*entry, split.inlineValue);
  }

  Status booleanOption(const OptionEntry& entry, std::optional<std::string_view> inlineValue) {
    std::optional<bool> value = inlineValue ? parseBoolean(*inlineValue) : true;
    if (!value) return optionError(entry.name, "requires a boolean");
    if (entry.id == OptionId::json) {
      invocation_.jsonOutput = *value;
      return {};
    }
    if (command_ != Command::detail) {
      return Error("--include-words requires the detail command");
    }
    setQuery(entry.queryKey, *value ? "true" : "false");
    return {};
  }

  Status valueOption(const OptionEntry& entry, std::optional<std::string_view> inlineValue) {
    Result<std::string> value = obtainValue(entry, inlineValue);
    if (!value) return value.error();
    if (isBlank(*value)) return optionError(entry.name, "requires a non-empty value");
    switch (entry.id) {
      case OptionId::apiKey:
        invocation_.apiKey = std::move(*value);
        return {};
      case OptionId::baseUrl:
        invocation_.baseUrl = std::move(*value);
        return {};
      case OptionId::section:
        return setSection(*value);
      default:
        return setListQuery(entry, std::move(*value));
    }
  }

  // An inline value wins even when empty; otherwise the next argument is consumed.
  Result<std::string> obtainValue(const OptionEntry& entry,
                                  std::optional<std::string_view> inlineValue) {
    if (inlineValue) return std::string(*inlineValue);
    if (next_ == args_.size() || startsLongOption(args_[next_])) {
      return optionError(entry.name, "requires a value");
    }
    return args_[next_++];
  }

  Status setSection(std::string_view value) {
    std::optional<DetailSection> section = sectionNamed(value);
    if (command_ != Command::detail || !section) {
      return Error("--section requires detail and one of " + joinWords(detailSectionNames));
    }
    invocation_.section = section;
    return {};
  }

  Status setListQuery(const OptionEntry& entry, std::string value) {
    if (command_ != Command::list) return optionError(entry.name, "requires the list command");
    if (entry.id == OptionId::page || entry.id == OptionId::pageSize) {
      std::optional<std::string> number = canonicalPositive(value);
      if (!number) return optionError(entry.name, "requires a positive integer");
      value = std::move(*number);
    }
    setQuery(entry.queryKey, std::move(value));
    return {};
  }

  // A later occurrence replaces the earlier value: every key holds exactly one.
  void setQuery(std::string_view key, std::string value) {
    invocation_.query[std::string(key)] = {std::move(value)};
  }

  Status positional(const std::string& arg) {
    if (!command_) {
      command_ = commandNamed(arg);
      if (!command_) return Error("unknown command; expected " + joinWords(commandWords, ", or "));
      invocation_.command = *command_;
      return {};
    }
    if (command_ == Command::list || !invocation_.recordingId.empty()) {
      return Error("unexpected positional argument");
    }
    if (isBlank(arg) || arg == "." || arg == "..") return Error("invalid recordingId");
    invocation_.recordingId = arg;
    return {};
  }

  const std::vector<std::string>& args_;
  std::size_t next_ = 0;
  Invocation& invocation_;
  std::optional<Command> command_;  // the command seen so far
};

// Read before any argument, so that the help request reads them too.
Invocation fromEnvironment(const Getenv& getenv) {
  Invocation invocation;
  invocation.apiKey = getenv("PARDENVALE_API_KEY");
  invocation.baseUrl = getenv("PARDENVALE_BASE_URL");
  if (invocation.baseUrl.empty()) invocation.baseUrl = defaultBaseUrl;
  return invocation;
}

// The recording id is tested before the key, so a key-less "detail" still asks for the id.
Status checkComplete(std::optional<Command> command, const Invocation& invocation) {
  if (!command) return Error("expected a command: " + joinWords(commandWords, ", or "));
  if (command != Command::list && invocation.recordingId.empty()) {
    return Error("recordingId is required");
  }
  if (isBlank(invocation.apiKey)) {
    return Error("API key is required; use --api-key or PARDENVALE_API_KEY");
  }
  return {};
}

}  // namespace

Result<Invocation> parseArgs(const std::vector<std::string>& args, const Getenv& getenv) {
  Invocation invocation = fromEnvironment(getenv);
  Parser parser(args, invocation);
  if (Status walked = parser.walk(); !walked) return walked.error();
  if (Status complete = checkComplete(parser.command(), invocation); !complete) {
    return complete.error();
  }
  return invocation;
}

}  // namespace pv
