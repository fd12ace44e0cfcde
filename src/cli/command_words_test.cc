#include "cli/command_words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <optional>
#include <regex>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/invocation.h"

// The completions and the manual page are written by hand for their readers,
// so each is read here for what it offers (commands, options, which options
// take a value, and the values of --section, --status and --source-type) and
// held to the parser's tables: loosely about layout, strictly about the words.

namespace pv {
namespace {

// Words compared as sorted lists, so a word given twice counts as a difference.
using Words = std::vector<std::string>;

Words sorted(Words words) {
  std::sort(words.begin(), words.end());
  return words;
}

template <typename Range>
Words wordsOf(const Range& range) {
  Words words;
  for (std::string_view word : range) words.emplace_back(word);
  return sorted(std::move(words));
}

Words optionNames() {
  Words names;
  for (const OptionEntry& entry : optionTable) names.emplace_back(entry.name);
  return sorted(std::move(names));
}

Words valueOptionNames() {
  Words names;
  for (const OptionEntry& entry : optionTable) {
    if (takesValue(entry.id)) names.emplace_back(entry.name);
  }
  return sorted(std::move(names));
}

// What a completion or the manual page offers, gathered from its text.
struct Offered {
  Words commands;
  Words options;
  Words valueOptions;
  Words sections;
  Words statuses;
  Words sourceTypes;
};

void expectTheParsersWords(const Offered& offered) {
  EXPECT_EQ(sorted(offered.commands), wordsOf(commandWords));
  EXPECT_EQ(sorted(offered.options), optionNames());
  EXPECT_EQ(sorted(offered.valueOptions), valueOptionNames());
  EXPECT_EQ(sorted(offered.sections), wordsOf(detailSectionNames));
  EXPECT_EQ(sorted(offered.statuses), wordsOf(listStatuses));
  EXPECT_EQ(sorted(offered.sourceTypes), wordsOf(listSourceTypes));
}

std::string readDistFile(const std::string& name) {
  std::ifstream file(std::string(PV_DIST_DIR) + "/" + name, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + name);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string trimmed(std::string_view text) {
  std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return "";
  std::size_t last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

// The blank-separated words of `text`.
Words splitWords(std::string_view text) {
  Words words;
  std::istringstream in{std::string(text)};
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Every match of `pattern`'s first group in `text`.
Words matches(const std::string& text, const std::string& pattern) {
  Words found;
  std::regex re(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
       ++it) {
    found.push_back((*it)[1].str());
  }
  return found;
}

// The option names in `text`: "-x" or "--name", not inside a word.
Words optionsIn(const std::string& text) {
  return matches(text, R"((?:^|[^A-Za-z0-9_-])(--?[a-z][a-z-]*))");
}

// The text between `open` and the next `close` at or after line `from`
// (joined with blanks), or nothing when there is none.
std::optional<std::string> between(const std::vector<std::string>& lines, std::size_t from,
                                   std::string_view open, std::string_view close) {
  std::string rest;
  for (std::size_t i = from; i < lines.size(); ++i) rest += lines[i] + " ";
  std::size_t start = rest.find(open);
  if (start == std::string::npos) return std::nullopt;
  start += open.size();
  std::size_t end = rest.find(close, start);
  if (end == std::string::npos) return std::nullopt;
  return rest.substr(start, end - start);
}

// The index of the first line at or after `from` for which `test` holds.
template <typename Test>
std::optional<std::size_t> findLine(const std::vector<std::string>& lines, std::size_t from,
                                    Test test) {
  for (std::size_t i = from; i < lines.size(); ++i) {
    if (test(trimmed(lines[i]))) return i;
  }
  return std::nullopt;
}

// bash: the words of the first `compgen -W "..."` at or after line `from`.
Words bashCompgenWords(const std::vector<std::string>& lines, std::optional<std::size_t> from) {
  if (!from) return {};
  std::optional<std::string> list = between(lines, *from, "compgen -W \"", "\"");
  return list ? splitWords(*list) : Words{};
}

// bash: the line of the case arm for exactly `option` alone.
std::optional<std::size_t> bashArm(const std::vector<std::string>& lines,
                                   const std::string& option) {
  return findLine(lines, 0, [&](const std::string& line) { return line == option + ")"; });
}

Offered offeredByBash(const std::string& text) {
  std::vector<std::string> lines = linesOf(text);
  Offered offered;
  // The command words are offered in the branch taken while no command has
  // been typed yet, right after its test.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].find("-z $command") == std::string::npos) continue;
    if (lines[i + 1].find("compgen -W") != std::string::npos) {
      offered.commands = bashCompgenWords(lines, i + 1);
    }
  }
  // The options are gathered in `options` and offered after a "-".
  for (const std::string& line : lines) {
    if (line.find("options=\"") == std::string::npos &&
        line.find("options+=\"") == std::string::npos)
      continue;
    std::size_t open = line.find('"');
    Words words = splitWords(line.substr(open + 1, line.rfind('"') - open - 1));
    offered.options.insert(offered.options.end(), words.begin(), words.end());
  }
  // The walk over the words before the cursor (up to `cword`) skips the value
  // of each option of its first case arm.
  if (std::optional<std::size_t> walk = findLine(lines, 0, [](const std::string& line) {
        return line.starts_with("for ((") && line.find("cword") != std::string::npos;
      })) {
    if (std::optional<std::size_t> arm = findLine(lines, *walk, [](const std::string& line) {
          return line.starts_with("-") && line.ends_with(")");
        })) {
      offered.valueOptions = optionsIn(trimmed(lines[*arm]));
    }
  }
  offered.sections = bashCompgenWords(lines, bashArm(lines, "--section"));
  offered.statuses = bashCompgenWords(lines, bashArm(lines, "--status"));
  offered.sourceTypes = bashCompgenWords(lines, bashArm(lines, "--source-type"));
  return offered;
}

// zsh: the option specs, each a quoted string that gives a description in
// "[...]"; the part before the description names the options and tells
// whether they take a value ("=") or may take one ("=-").
struct ZshSpec {
  std::string names;
  std::string rest;
};

std::vector<ZshSpec> zshOptionSpecs(const std::vector<std::string>& lines) {
  std::vector<ZshSpec> specs;
  for (const std::string& raw : lines) {
    std::string line = trimmed(raw);
    std::size_t description = line.find('[');
    if (!line.starts_with("'") || description == std::string::npos) continue;
    std::string names = line.substr(0, description);
    if (optionsIn(names).empty()) continue;
    specs.push_back({names, line.substr(description)});
  }
  return specs;
}

// zsh: the words of the last "(...)" of the spec of `option`.
Words zshValues(const std::vector<ZshSpec>& specs, const std::string& option) {
  for (const ZshSpec& spec : specs) {
    Words names = optionsIn(spec.names);
    if (std::find(names.begin(), names.end(), option) == names.end()) continue;
    std::size_t open = spec.rest.rfind('(');
    std::size_t close = spec.rest.find(')', open);
    if (open == std::string::npos || close == std::string::npos) return {};
    return splitWords(spec.rest.substr(open + 1, close - open - 1));
  }
  return {};
}

Offered offeredByZsh(const std::string& text) {
  std::vector<std::string> lines = linesOf(text);
  Offered offered;
  // The first argument's spec describes each command as `word\:"description"`.
  if (std::optional<std::string> commands = between(lines, 0, ":command:((", "))")) {
    offered.commands = matches(*commands, R"(([a-z]+)\\:)");
  }
  std::vector<ZshSpec> specs = zshOptionSpecs(lines);
  for (const ZshSpec& spec : specs) {
    for (const std::string& name : optionsIn(spec.names)) {
      offered.options.push_back(name);
      if (spec.names.find(name + "=") != std::string::npos &&
          spec.names.find(name + "=-") == std::string::npos) {
        offered.valueOptions.push_back(name);
      }
    }
  }
  offered.sections = zshValues(specs, "--section");
  offered.statuses = zshValues(specs, "--status");
  offered.sourceTypes = zshValues(specs, "--source-type");
  return offered;
}

// fish: the word after `flag` among `words`, unquoted.
std::optional<std::string> fishArgument(const Words& words, const std::string& flag) {
  auto found = std::find(words.begin(), words.end(), flag);
  if (found == words.end() || found + 1 == words.end()) return std::nullopt;
  std::string argument = found[1];
  if (argument.starts_with("'")) argument = argument.substr(1, argument.size() - 2);
  return argument;
}

// fish: the words of the quoted argument of `-a` on the `complete` line of `-l option`.
Words fishValues(const std::vector<std::string>& lines, const std::string& option) {
  for (const std::string& line : lines) {
    Words words = splitWords(line);
    if (words.empty() || words[0] != "complete" || fishArgument(words, "-l") != option) continue;
    std::size_t open = line.find("-a '");
    if (open == std::string::npos) return {};
    open += 4;
    return splitWords(line.substr(open, line.find('\'', open) - open));
  }
  return {};
}

Offered offeredByFish(const std::string& text) {
  std::vector<std::string> lines = linesOf(text);
  Offered offered;
  for (const std::string& line : lines) {
    Words words = splitWords(line);
    if (words.empty() || words[0] != "complete") continue;
    // A command word is offered while no command word has been typed.
    if (line.find("__pardenvale_command_is \"\"") != std::string::npos) {
      if (std::optional<std::string> command = fishArgument(words, "-a")) {
        offered.commands.push_back(*command);
      }
    }
    // An option may be declared on several lines (its values on one, its
    // description on another); it is offered once.
    auto addOnce = [](Words& to, const std::string& word) {
      if (std::find(to.begin(), to.end(), word) == to.end()) to.push_back(word);
    };
    std::optional<std::string> shortName = fishArgument(words, "-s");
    std::optional<std::string> longName = fishArgument(words, "-l");
    if (shortName) addOnce(offered.options, "-" + *shortName);
    if (longName) addOnce(offered.options, "--" + *longName);
    // -x (or -r) tells fish that the option takes the next word as its value.
    bool takesArgument = std::find(words.begin(), words.end(), "-x") != words.end() ||
                         std::find(words.begin(), words.end(), "-r") != words.end();
    if (takesArgument && longName) addOnce(offered.valueOptions, "--" + *longName);
  }
  offered.sections = fishValues(lines, "section");
  offered.statuses = fishValues(lines, "status");
  offered.sourceTypes = fishValues(lines, "source-type");
  return offered;
}

// A roff request line as it reads: font macros' arguments, alternating ones
// run together, escapes for the minus sign, backslash and fonts resolved.
std::string roffText(const std::string& line) {
  std::string text = line;
  std::string macro;
  if (text.starts_with(".")) {
    std::size_t blank = text.find(' ');
    macro = text.substr(1, blank == std::string::npos ? std::string::npos : blank - 1);
    text = blank == std::string::npos ? "" : text.substr(blank + 1);
  }
  Words arguments;
  std::string current;
  bool quoted = false;
  bool inArgument = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      inArgument = true;
    } else if (c == ' ' && !quoted) {
      if (inArgument) arguments.push_back(current);
      current.clear();
      inArgument = false;
    } else {
      current += c;
      inArgument = true;
    }
  }
  if (inArgument) arguments.push_back(current);
  bool alternating = macro.size() == 2 && macro.find_first_not_of("BIR") == std::string::npos;
  std::string joined;
  for (const std::string& argument : arguments) {
    if (!joined.empty() && !alternating) joined += ' ';
    joined += argument;
  }
  joined = std::regex_replace(joined, std::regex(R"(\\f[BIRP])"), "");
  joined = std::regex_replace(joined, std::regex(R"(\\-)"), "-");
  return std::regex_replace(joined, std::regex(R"(\\e)"), "\\");
}

// One tagged paragraph of the manual page: its tag line and its body.
struct ManParagraph {
  std::string tag;
  std::string body;
};

// The tagged paragraphs of the section named `heading`.
std::vector<ManParagraph> manParagraphs(const std::vector<std::string>& lines,
                                        const std::string& heading) {
  std::vector<ManParagraph> paragraphs;
  bool inSection = false;
  bool tagNext = false;
  for (const std::string& line : lines) {
    if (line.starts_with(".SH")) {
      inSection = roffText(line) == heading;
      continue;
    }
    if (!inSection) continue;
    if (line.starts_with(".TP")) {
      paragraphs.emplace_back();
      tagNext = true;
    } else if (line.starts_with(".PP")) {
      inSection = false;
    } else if (tagNext) {
      paragraphs.back().tag = roffText(line);
      tagNext = false;
    } else if (!paragraphs.empty()) {
      paragraphs.back().body += roffText(line) + " ";
    }
  }
  return paragraphs;
}

// The list of the first sentence of `body` that introduces one with ":",
// without its "and" and "or".
Words manList(const std::string& body) {
  std::size_t colon = body.find(':');
  if (colon == std::string::npos) return {};
  Words list;
  for (std::string word : splitWords(body.substr(colon + 1))) {
    bool last = word.ends_with(".");
    while (!word.empty() && (word.back() == ',' || word.back() == '.')) word.pop_back();
    if (!word.empty() && word != "and" && word != "or") list.push_back(word);
    if (last) break;
  }
  return list;
}

Offered offeredByManualPage(const std::string& text) {
  std::vector<std::string> lines = linesOf(text);
  Offered offered;
  for (const ManParagraph& command : manParagraphs(lines, "COMMANDS")) {
    Words words = splitWords(command.tag);
    if (!words.empty()) offered.commands.push_back(words[0]);
    if (!words.empty() && words[0] == "detail") offered.sections = manList(command.body);
  }
  for (const ManParagraph& option : manParagraphs(lines, "OPTIONS")) {
    // A tag such as "--page N" names an option that takes a value; one such
    // as "--json[=BOOL]" one that may take one after "=".
    Words names = optionsIn(option.tag);
    bool takesValue = std::regex_search(option.tag, std::regex(R"(\s[A-Z]+$)"));
    for (const std::string& name : names) {
      offered.options.push_back(name);
      if (takesValue) offered.valueOptions.push_back(name);
    }
    if (names.empty()) continue;
    if (names[0] == "--section") {
      // The detail command's paragraph names the sections too; both must agree.
      EXPECT_EQ(sorted(manList(option.body)), sorted(offered.sections)) << option.body;
    }
    if (names[0] == "--status") offered.statuses = manList(option.body);
    if (names[0] == "--source-type") offered.sourceTypes = manList(option.body);
  }
  return offered;
}

TEST(CommandWords, JoinWordsSeparatesWithCommasAndTheGivenLastSeparator) {
  constexpr std::array<std::string_view, 3> three = {"a", "b", "c"};
  EXPECT_EQ(joinWords(three), "a, b, c");
  EXPECT_EQ(joinWords(three, ", or "), "a, b, or c");
  EXPECT_EQ(joinWords(std::span(three).first(2), " or "), "a or b");
  EXPECT_EQ(joinWords(std::span(three).first(1), " or "), "a");
  EXPECT_EQ(joinWords({}), "");
}

TEST(CommandWords, CommandWordsFollowTheCommands) {
  ASSERT_EQ(commandWords.size(), commands.size());
  for (std::size_t i = 0; i < commands.size(); ++i) {
    EXPECT_EQ(commandWords[i], commandName(commands[i]));
  }
}

TEST(Completions, BashOffersExactlyTheParsersWords) {
  expectTheParsersWords(offeredByBash(readDistFile("completions/pardenvale.bash")));
}

TEST(Completions, ZshOffersExactlyTheParsersWords) {
  expectTheParsersWords(offeredByZsh(readDistFile("completions/_pardenvale")));
}

TEST(Completions, FishOffersExactlyTheParsersWords) {
  expectTheParsersWords(offeredByFish(readDistFile("completions/pardenvale.fish")));
}

TEST(ManualPage, DescribesExactlyTheParsersWords) {
  expectTheParsersWords(offeredByManualPage(readDistFile("pardenvale.1")));
}

}  // namespace
}  // namespace pv
