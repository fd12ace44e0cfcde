// pardenvale(1)'s DIAGNOSTICS against the program's own messages: every fixed
// message that the sources can print is listed under the exit status that
// comes with it, and nothing else is listed.
//
// The messages are read from the sources where they are written: the string
// literals given to Error(...), to declarations of an Error, to printError()
// and to optionError() (whose option name varies), in the files whose errors
// reach standard error as they are. Every other error of the client (the
// transport's, the JSON reader's, the decoder's) is turned into one of these
// by fetch.cc before it is printed. What the parser rejects ends with exit
// status 2, everything else with 1.
//
// A part of a message that varies (an option's name, a status code) is
// written in the manual page as a word in capitals, such as OPTION or CODE.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_words.h"
#include "core/invocation.h"

namespace pv::docs {
namespace {

namespace fs = std::filesystem;

const fs::path sourceDir = PV_SOURCE_DIR;

std::string contentOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A message as the sources write it: fixed text and parts that vary.
struct Piece {
  bool varies = false;
  std::string text;  // when fixed
};

struct Message {
  std::vector<Piece> pieces;
  int exitStatus = 0;
  std::string origin;  // the file it was found in

  // The message with each varying part as "*", for reports.
  std::string shown() const {
    std::string text;
    for (const Piece& piece : pieces) text += piece.varies ? "*" : piece.text;
    return text;
  }

  bool matches(const std::string& tag) const {
    std::string pattern;
    for (const Piece& piece : pieces) {
      if (piece.varies) {
        pattern += "[A-Z][A-Z_]*";
        continue;
      }
      for (char c : piece.text) {
        if (std::string_view(".^$|()[]{}*+?\\").find(c) != std::string_view::npos) pattern += '\\';
        pattern += c;
      }
    }
    return std::regex_match(tag, std::regex(pattern));
  }
};

// A source file with its comments removed and each string literal replaced
// by a marker, "\x01" N "\x02", where N indexes `literals`.
struct Scanned {
  std::string code;
  std::vector<std::string> literals;
};

std::string unescapeLiteral(std::string_view body) {
  std::string text;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\\' || i + 1 == body.size()) {
      text += body[i];
      continue;
    }
    char next = body[++i];
    text += next == 'n' ? '\n' : next == 't' ? '\t' : next;
  }
  return text;
}

Scanned scan(const std::string& source) {
  Scanned scanned;
  std::size_t i = 0;
  while (i < source.size()) {
    if (source.compare(i, 2, "//") == 0) {
      i = source.find('\n', i);
      if (i == std::string::npos) break;
      continue;
    }
    if (source.compare(i, 2, "/*") == 0) {
      std::size_t end = source.find("*/", i + 2);
      i = end == std::string::npos ? source.size() : end + 2;
      scanned.code += ' ';
      continue;
    }
    if (source.compare(i, 3, "R\"(") == 0) {
      std::size_t end = source.find(")\"", i + 3);
      scanned.literals.push_back(source.substr(i + 3, end - i - 3));
      scanned.code += "\x01" + std::to_string(scanned.literals.size() - 1) + "\x02";
      i = end + 2;
      continue;
    }
    if (source[i] == '"' || source[i] == '\'') {
      char quote = source[i];
      std::size_t end = i + 1;
      while (end < source.size() && source[end] != quote) end += source[end] == '\\' ? 2 : 1;
      if (quote == '"') {
        scanned.literals.push_back(
            unescapeLiteral(std::string_view(source).substr(i + 1, end - i - 1)));
        scanned.code += "\x01" + std::to_string(scanned.literals.size() - 1) + "\x02";
      } else {
        scanned.code += "' '";
      }
      i = end + 1;
      continue;
    }
    scanned.code += source[i++];
  }
  return scanned;
}

// The text from the bracket at `open` to its partner, both excluded.
std::string bracketed(const std::string& code, std::size_t open) {
  char opening = code[open];
  char closing = opening == '(' ? ')' : '}';
  int depth = 0;
  for (std::size_t i = open; i < code.size(); ++i) {
    if (code[i] == opening) ++depth;
    if (code[i] == closing && --depth == 0) return code.substr(open + 1, i - open - 1);
  }
  return code.substr(open + 1);
}

// The arguments of a call, split at the commas outside brackets.
std::vector<std::string> arguments(const std::string& list) {
  std::vector<std::string> parts(1);
  int depth = 0;
  for (char c : list) {
    if (c == '(' || c == '{') ++depth;
    if (c == ')' || c == '}') --depth;
    if (c == ',' && depth == 0) {
      parts.emplace_back();
      continue;
    }
    parts.back() += c;
  }
  return parts;
}

// The constants of a file that hold only string literals: `name = "..." "...";`.
std::vector<std::pair<std::string, std::string>> constantsOf(const Scanned& scanned) {
  std::vector<std::pair<std::string, std::string>> constants;
  static const std::regex definition(R"(([A-Za-z_]\w*)\s*=\s*((?:\x01\d+\x02\s*)+);)");
  for (std::sregex_iterator it(scanned.code.begin(), scanned.code.end(), definition), end;
       it != end; ++it) {
    std::string text;
    static const std::regex marker(R"(\x01(\d+)\x02)");
    std::string value = (*it)[2];
    for (std::sregex_iterator m(value.begin(), value.end(), marker); m != end; ++m) {
      text += scanned.literals[std::stoul((*m)[1])];
    }
    constants.emplace_back((*it)[1], text);
  }
  return constants;
}

// `source` with each call that joins one of the program's word tables into
// a message replaced by the text it gives, as a string literal: those parts
// of a message are fixed, and read as the program's own tables make them.
std::string withTableWords(std::string source) {
  const std::pair<std::regex, std::string> calls[] = {
      {std::regex(R"(joinWords\(\s*detailSectionNames\s*\))"), joinWords(detailSectionNames)},
      {std::regex(R"(joinWords\(\s*commandWords\s*,\s*", or "\s*\))"),
       joinWords(commandWords, ", or ")},
  };
  for (const auto& [call, words] : calls) {
    std::string literal(1, '"');
    literal += words;
    literal += '"';
    source = std::regex_replace(source, call, literal);
  }
  return source;
}

// An expression that builds a message, as fixed and varying pieces: string
// literals and the file's string constants are fixed, anything else varies;
// `+`, brackets and conversions to a string only join them.
std::vector<Piece> piecesOf(const std::string& expression, const Scanned& scanned,
                            const std::vector<std::pair<std::string, std::string>>& constants) {
  std::vector<Piece> pieces;
  auto add = [&pieces](Piece piece) {
    if (!pieces.empty() && pieces.back().varies == piece.varies) {
      pieces.back().text += piece.text;
    } else {
      pieces.push_back(std::move(piece));
    }
  };
  auto addCode = [&](std::string code) {
    for (std::string_view conversion : {"std::string_view", "std::string"}) {
      for (std::size_t at; (at = code.find(conversion)) != std::string::npos;) {
        code.erase(at, conversion.size());
      }
    }
    std::string rest;
    for (char c : code) {
      if (std::string_view(" \t\n+(){}").find(c) == std::string_view::npos) rest += c;
    }
    if (rest.empty()) return;
    for (const auto& [name, text] : constants) {
      if (rest == name) return add({false, text});
    }
    add({true, ""});
  };
  std::size_t i = 0;
  while (i < expression.size()) {
    std::size_t start = expression.find('\x01', i);
    addCode(expression.substr(i, start == std::string::npos ? std::string::npos : start - i));
    if (start == std::string::npos) break;
    std::size_t stop = expression.find('\x02', start);
    add({false, scanned.literals[std::stoul(expression.substr(start + 1, stop - start - 1))]});
    i = stop + 1;
  }
  return pieces;
}

bool hasLetter(const std::vector<Piece>& pieces) {
  return std::any_of(pieces.begin(), pieces.end(), [](const Piece& piece) {
    return std::any_of(piece.text.begin(), piece.text.end(),
                       [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; });
  });
}

// The messages written in one source file.
std::vector<Message> messagesIn(const std::string& file, int exitStatus) {
  Scanned scanned = scan(withTableWords(contentOf(sourceDir / file)));
  std::vector<std::pair<std::string, std::string>> constants = constantsOf(scanned);
  std::vector<Message> messages;
  auto keep = [&](std::vector<Piece> pieces) {
    if (hasLetter(pieces)) messages.push_back({std::move(pieces), exitStatus, file});
  };
  const std::string& code = scanned.code;
  // Error(...), Error{...}, and declarations such as `const Error name{...}`.
  static const std::regex error(R"(\bError(\s+[A-Za-z_]\w*)?\s*[({])");
  for (std::sregex_iterator it(code.begin(), code.end(), error), end; it != end; ++it) {
    std::size_t open = static_cast<std::size_t>(it->position() + it->length() - 1);
    keep(piecesOf(bracketed(code, open), scanned, constants));
  }
  // printError(writer, MESSAGE) and optionError(NAME, PROBLEM), which
  // prints as "NAME PROBLEM".
  static const std::regex call(R"(\b(printError|optionError)\s*\()");
  for (std::sregex_iterator it(code.begin(), code.end(), call), end; it != end; ++it) {
    std::vector<std::string> args =
        arguments(bracketed(code, static_cast<std::size_t>(it->position() + it->length() - 1)));
    if (args.size() != 2) continue;
    std::vector<Piece> pieces = piecesOf(args[1], scanned, constants);
    if ((*it)[1] == "optionError" && hasLetter(pieces)) {
      pieces.insert(pieces.begin(), {{true, ""}, {false, " "}});
      if (pieces.size() > 2 && !pieces[2].varies) {
        pieces[1].text += pieces[2].text;
        pieces.erase(pieces.begin() + 2);
      }
    }
    keep(std::move(pieces));
  }
  // Whole lines written as they are: "pardenvale: MESSAGE\n".
  for (const std::string& literal : scanned.literals) {
    const std::string prefix = "pardenvale: ";
    if (!literal.starts_with(prefix)) continue;
    std::string text = literal.substr(prefix.size());
    if (text.ends_with('\n')) text.pop_back();
    keep({{false, text}});
  }
  return messages;
}

// Messages that no literal of the sources spells out as such: the program
// reports running out of memory with exit status 1.
const std::vector<Message> unscannedMessages = {{{{false, "out of memory"}}, 1, "(listed)"}};

std::vector<Message> programMessages() {
  std::vector<Message> all;
  for (const auto& [file, status] : std::vector<std::pair<std::string, int>>{
           {"src/cli/parse_args.cc", 2},
           {"src/cli/run.cc", 1},
           {"src/cli/main.cc", 1},
           {"src/client/fetch.cc", 1},
           {"src/client/request_url.cc", 1},
           {"src/client/redirect.h", 1},
           {"src/client/redirect.cc", 1},
           {"src/client/response_checks.cc", 1},
       }) {
    for (Message& message : messagesIn(file, status)) all.push_back(std::move(message));
  }
  for (const Message& message : unscannedMessages) {
    bool found = std::any_of(all.begin(), all.end(), [&](const Message& known) {
      return known.shown() == message.shown();
    });
    if (!found) all.push_back(message);
  }
  return all;
}

// A line of roff as text: font macros joined, font and character escapes
// resolved.
std::string roffText(const std::string& line) {
  std::string text = line;
  if (text.starts_with('.')) {
    std::istringstream words(text.substr(1));
    std::string macro;
    words >> macro;
    std::vector<std::string> args;
    std::string rest;
    std::getline(words, rest);
    for (std::size_t i = 0; i < rest.size();) {
      if (rest[i] == ' ') {
        ++i;
        continue;
      }
      std::string arg;
      if (rest[i] == '"') {
        std::size_t end = rest.find('"', i + 1);
        arg = rest.substr(i + 1, end - i - 1);
        i = end == std::string::npos ? rest.size() : end + 1;
      } else {
        std::size_t end = rest.find(' ', i);
        arg = rest.substr(i, end == std::string::npos ? std::string::npos : end - i);
        i = end == std::string::npos ? rest.size() : end;
      }
      args.push_back(arg);
    }
    static const std::vector<std::string> alternating = {"BI", "IB", "BR", "RB", "IR", "RI"};
    text.clear();
    if (macro == "B" || macro == "I") {
      for (const std::string& arg : args) text += (text.empty() ? "" : " ") + arg;
    } else if (std::find(alternating.begin(), alternating.end(), macro) != alternating.end()) {
      for (const std::string& arg : args) text += arg;
    }
  }
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      plain += text[i];
      continue;
    }
    char next = text[++i];
    if (next == 'f') {
      ++i;  // the font's letter
    } else if (next == '(') {
      std::string name = text.substr(i + 1, 2);
      plain += name == "aq" ? "'" : name == "lq" || name == "rq" ? "\"" : "";
      i += 2;
    } else if (next == 'e') {
      plain += '\\';
    } else if (next != '&') {
      plain += next;  // \- and "\ "
    }
  }
  return plain;
}

// A message of the manual page: the tag of an entry of DIAGNOSTICS and the
// exit status of the subsection it stands in (0 outside any).
struct Entry {
  std::string tag;
  int exitStatus = 0;
};

struct Diagnostics {
  std::string text;  // the whole section as text
  std::vector<Entry> entries;
};

Diagnostics manualDiagnostics() {
  std::istringstream lines(contentOf(sourceDir / "dist/pardenvale.1"));
  Diagnostics diagnostics;
  bool inside = false;
  int exitStatus = 0;
  static const std::regex statusHeading(R"(Exit status (\d+))");
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(".SH")) {
      inside = line.find("DIAGNOSTICS") != std::string::npos;
      continue;
    }
    if (!inside) continue;
    diagnostics.text += roffText(line) + "\n";
    if (line.starts_with(".SS")) {
      std::smatch match;
      exitStatus = std::regex_search(line, match, statusHeading) ? std::stoi(match[1]) : 0;
    } else if (line == ".TP" && std::getline(lines, line)) {
      diagnostics.entries.push_back({roffText(line), exitStatus});
      diagnostics.text += diagnostics.entries.back().tag + "\n";
    }
  }
  return diagnostics;
}

// The scan finds the messages in every form the sources write them, so that
// the checks below cover the program's whole list.
TEST(ManualDiagnostics, TheScanFindsMessagesInEveryForm) {
  std::vector<Message> messages = programMessages();
  auto has = [&messages](const std::string& shown, int exitStatus) {
    return std::any_of(messages.begin(), messages.end(), [&](const Message& message) {
      return message.shown() == shown && message.exitStatus == exitStatus;
    });
  };
  EXPECT_TRUE(has("unknown option", 2));
  EXPECT_TRUE(has("* requires a positive integer", 2));
  EXPECT_TRUE(
      has("--section requires detail and one of metadata, progress, summary, todo, "
          "outline, transcript",
          2));
  EXPECT_TRUE(has("API key is required; use --api-key or PARDENVALE_API_KEY", 2));
  EXPECT_TRUE(
      has("invalid base URL; use an absolute HTTP(S) URL without credentials, query, or "
          "fragment",
          1));
  EXPECT_TRUE(has("API returned HTTP * (*); expected HTTP 200", 1));
  EXPECT_TRUE(has("invalid API response: expected one JSON envelope object", 1));
  EXPECT_TRUE(has("redirect blocked: too many redirects", 1));
  EXPECT_TRUE(has("could not write output", 1));
  EXPECT_TRUE(has("out of memory", 1));
  EXPECT_GE(messages.size(), 35u);
}

TEST(ManualDiagnostics, ListEveryMessageWithItsExitStatus) {
  Diagnostics diagnostics = manualDiagnostics();
  ASSERT_FALSE(diagnostics.entries.empty()) << "no entries in DIAGNOSTICS";
  for (const Message& message : programMessages()) {
    SCOPED_TRACE(message.shown() + " (" + message.origin + ")");
    auto listed = std::find_if(diagnostics.entries.begin(), diagnostics.entries.end(),
                               [&](const Entry& entry) { return message.matches(entry.tag); });
    if (listed == diagnostics.entries.end()) {
      ADD_FAILURE() << "pardenvale(1) does not list this message";
      continue;
    }
    EXPECT_EQ(listed->exitStatus, message.exitStatus)
        << "pardenvale(1) lists it under another exit status";
  }
}

TEST(ManualDiagnostics, ListNoMessageThatTheProgramDoesNotGive) {
  std::vector<Message> messages = programMessages();
  for (const Entry& entry : manualDiagnostics().entries) {
    SCOPED_TRACE(entry.tag);
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [&](const Message& message) {
      return message.matches(entry.tag);
    })) << "no message of the program reads like this";
  }
}

// A rejected command line prints a second line, which DIAGNOSTICS names.
TEST(ManualDiagnostics, NameTheHintAfterARejectedCommandLine) {
  Scanned run = scan(contentOf(sourceDir / "src/cli/run.cc"));
  auto hint = std::find_if(run.literals.begin(), run.literals.end(), [](const std::string& text) {
    return text.find("--help for usage") != std::string::npos;
  });
  ASSERT_NE(hint, run.literals.end());
  std::string line = hint->substr(0, hint->find('\n'));
  EXPECT_NE(manualDiagnostics().text.find(line), std::string::npos) << line;
}

}  // namespace
}  // namespace pv::docs
