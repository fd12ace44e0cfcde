/*
 * Runs parseArgs over tables of command lines and compares each outcome with what the row states.
 * A row pairs arguments and a fake environment with either the exact error message or the fields
 * of the finished Invocation, and one shared helper does the parse and the comparison. The help
 * and environment tests call parseArgs themselves, since a row can express neither the help signal
 * nor the order in which variables are read. No state passes from one case to the next, so rows
 * can be added or moved freely.
 */
#include "cli/parse_args.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/invocation.h"
#include "testing/fake_environment.h"

namespace pv {
namespace {

using Env = testing::Environment;
using Query = std::map<std::string, std::vector<std::string>>;

// The default environment of a row. It supplies a key so that a row about something else is not
// stopped by the final API key check.
const Env keyOnly = {{"PARDENVALE_API_KEY", "key"}};
// Spelled out here, while the parser joins it from its table of names, so a renamed or reordered
// section fails these rows. The parser gives this one message both for an unknown name and for a
// command other than detail.
const std::string sectionMessage =
    "--section requires detail and one of metadata, progress, summary, todo, outline, transcript";

// The fields of a successful parse, the command and section by name; unnamed fields hold
// the values that the default environment (an API key and no base URL) leads to.
struct Want {
  // A successful row must set this, because a parse succeeds only after a command word has
  // matched.
  std::string command{};
  std::string recordingId{};
  // Must equal the value in keyOnly; change the two together.
  std::string apiKey{"key"};
  std::string baseUrl{defaultBaseUrl};
  bool jsonOutput = false;
  // Empty stands for no section at all, as expectOutcome turns an unset section into "".
  std::string section{};
  // Compared as a whole map, so a key the row doesn't name fails it just as a missing one does.
  Query query{};
};

// One command line and its outcome: the error message, or on success the fields.
struct Row {
  std::vector<std::string> args;
  // Empty means that the parse must succeed; when it is set, `want` is not looked at.
  std::string error{};
  Want want{};
  // Leaving this out gives the key, whereas `.env = {}` gives an environment with no variables, as
  // the rows about a missing key need.
  Env env = keyOnly;
};

// The quotes keep empty and blank arguments visible in a failure: {"status", ""} becomes "status"
// "" and not a lone word.
std::string quoted(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += "\"" + arg + "\" ";
  return text;
}

void expectOutcome(const Row& row) {
  // Rows share the assertions below, so a failure's line number alone would not tell which command
  // line caused it.
  SCOPED_TRACE(quoted(row.args));
  Result<Invocation> got = parseArgs(row.args, testing::fakeEnvironment(row.env));
  if (!row.error.empty()) {
    // An ASSERT leaves only this function, so the caller's loop still goes on to the remaining
    // rows.
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().message(), row.error);
    // A usage error must stay distinct from the help request, which is recognized by this same
    // is() test.
    EXPECT_FALSE(got.error().is(errHelpRequested));
    return;
  }
  // Has to stop here on failure, because the lines below read the Invocation that an error result
  // does not hold.
  ASSERT_TRUE(got.ok()) << got.error().message();
  EXPECT_EQ(commandName(got->command), row.want.command);
  EXPECT_EQ(got->recordingId, row.want.recordingId);
  EXPECT_EQ(got->apiKey, row.want.apiKey);
  EXPECT_EQ(got->baseUrl, row.want.baseUrl);
  EXPECT_EQ(got->jsonOutput, row.want.jsonOutput);
  EXPECT_EQ(got->section ? sectionName(*got->section) : "", row.want.section);
  EXPECT_EQ(got->query, row.want.query);
}

// Where a row holds several faults, the leftmost one that the walk meets decides the message. In
// {"list", "--page", "0", "--help"} the walk ends at "0" and never sees the help request.
TEST(ParseArgs, StopsAtTheFirstUsageError) {
  // Some rows fix the order of checks within one option. {"--page", "list"} consumes "list" as the
  // value, so no command is known and that is reported before the number is tested.
  // {"--include-words=maybe", "list"} fails on the boolean before the command matters. A "-2"
  // after --page is taken as a value and then refused as a number, while "-5" after status is read
  // as an option. {"detail"} without a key still asks for the recording id first.
  const Row rows[] = {
      {.args = {}, .error = "expected a command: list, status, or detail"},
      {.args = {"list", "--page", "0"}, .error = "--page requires a positive integer"},
      {.args = {"list", "--page=-2"}, .error = "--page requires a positive integer"},
      {.args = {"list", "--page", "-2"}, .error = "--page requires a positive integer"},
      {.args = {"list", "--page"}, .error = "--page requires a value"},
      {.args = {"list", "--page", "--help"}, .error = "--page requires a value"},
      {.args = {"list", "--page="}, .error = "--page requires a non-empty value"},
      {.args = {"list", "--status", "--json"}, .error = "--status requires a value"},
      {.args = {"list", "--status", "   "}, .error = "--status requires a non-empty value"},
      {.args = {"--page", "2", "list"}, .error = "--page requires the list command"},
      {.args = {"--page", "list"}, .error = "--page requires the list command"},
      {.args = {"status", "abc", "--page", "2"}, .error = "--page requires the list command"},
      {.args = {"detail", "abc", "--source-type=direct"},
       .error = "--source-type requires the list command"},
      {.args = {"detail", "abc", "--section", "Summary"}, .error = sectionMessage},
      {.args = {"--section", "summary", "detail", "abc"}, .error = sectionMessage},
      {.args = {"status", "abc", "--section", "summary"}, .error = sectionMessage},
      {.args = {"detail", "abc", "--section", " todo"}, .error = sectionMessage},
      {.args = {"detail", "abc", "--section="}, .error = "--section requires a non-empty value"},
      {.args = {"detail", "abc", "--include-words=yes"},
       .error = "--include-words requires a boolean"},
      {.args = {"list", "--include-words"}, .error = "--include-words requires the detail command"},
      {.args = {"--include-words=maybe", "list"}, .error = "--include-words requires a boolean"},
      {.args = {"--json=", "list"}, .error = "--json requires a boolean"},
      {.args = {"list", "--bogus", "--help"}, .error = "unknown option"},
      {.args = {"list", "-x"}, .error = "unknown option"},
      {.args = {"list", "-"}, .error = "unknown option"},
      {.args = {"list", "--"}, .error = "unknown option"},
      {.args = {"list", "-json"}, .error = "unknown option"},
      {.args = {"list", "--JSON"}, .error = "unknown option"},
      {.args = {"list", "--pag=1"}, .error = "unknown option"},
      {.args = {"List"}, .error = "unknown command; expected list, status, or detail"},
      {.args = {"bogus", "--help"}, .error = "unknown command; expected list, status, or detail"},
      {.args = {"status", "-5"}, .error = "unknown option"},
      {.args = {"status", ""}, .error = "invalid recordingId"},
      {.args = {"status", "   "}, .error = "invalid recordingId"},
      {.args = {"status", "."}, .error = "invalid recordingId"},
      {.args = {"status", ".."}, .error = "invalid recordingId"},
      {.args = {"status", "abc", "def"}, .error = "unexpected positional argument"},
      {.args = {"list", "abc"}, .error = "unexpected positional argument"},
      {.args = {"list", ""}, .error = "unexpected positional argument"},
      {.args = {"list", "--page", "0", "--help"}, .error = "--page requires a positive integer"},
      {.args = {"detail"}, .error = "recordingId is required", .env = {}},
      {.args = {"status", "--json"}, .error = "recordingId is required"},
      {.args = {"list"},
       .error = "API key is required; use --api-key or PARDENVALE_API_KEY",
       .env = {}},
      {.args = {"list"},
       .error = "API key is required; use --api-key or PARDENVALE_API_KEY",
       .env = {{"PARDENVALE_API_KEY", "   "}}},
      {.args = {"--api-key", "   ", "list"}, .error = "--api-key requires a non-empty value"},
      {.args = {"--base-url=", "list"}, .error = "--base-url requires a non-empty value"},
  };
  for (const Row& row : rows) expectOutcome(row);
}

// The options for json, key and base URL may come before the command. Those tied to list or detail
// must follow that word, but may stand before the recording id.
TEST(ParseArgs, FillsTheInvocationFromOptionsWhereverTheyMayStand) {
  // Values are kept as given except page numbers, where "007" becomes "7" and "+20" becomes "20".
  // A repeated option keeps its last value, and "--api-key=a=b" is cut at the first "=" only,
  // leaving "a=b". After status, even "list" is a recording id. A base URL of three spaces from
  // the environment stays, because only an empty one gives way to the default.
  const Row rows[] = {
      {.args = {"list", "--page=007", "--page-size", "+20"},
       .want = {.command = "list", .query = {{"page", {"7"}}, {"pageSize", {"20"}}}}},
      {.args = {"list", "--page", "1", "--page", "3"},
       .want = {.command = "list", .query = {{"page", {"3"}}}}},
      {.args = {"list", "--status", "-h"},
       .want = {.command = "list", .query = {{"status", {"-h"}}}}},
      {.args = {"list", "--status", "-"},
       .want = {.command = "list", .query = {{"status", {"-"}}}}},
      {.args = {"list", "--status", " failed "},
       .want = {.command = "list", .query = {{"status", {" failed "}}}}},
      {.args = {"list", "--source-type", "system_sample", "--status=Bogus"},
       .want = {.command = "list",
                .query = {{"sourceType", {"system_sample"}}, {"status", {"Bogus"}}}}},
      {.args = {"detail", "abc", "--section=summary", "--section", "todo"},
       .want = {.command = "detail", .recordingId = "abc", .section = "todo"}},
      {.args = {"detail", "--section", "outline", "abc"},
       .want = {.command = "detail", .recordingId = "abc", .section = "outline"}},
      {.args = {"detail", "abc", "--include-words"},
       .want = {.command = "detail", .recordingId = "abc", .query = {{"includeWords", {"true"}}}}},
      {.args = {"detail", "abc", "--include-words=False"},
       .want = {.command = "detail", .recordingId = "abc", .query = {{"includeWords", {"false"}}}}},
      {.args = {"detail", "abc", "--include-words", "--include-words=0", "--include-words"},
       .want = {.command = "detail", .recordingId = "abc", .query = {{"includeWords", {"true"}}}}},
      {.args = {"--json", "list"}, .want = {.command = "list", .jsonOutput = true}},
      {.args = {"--json=0", "list", "--json=1"}, .want = {.command = "list", .jsonOutput = true}},
      {.args = {"--json", "list", "--json=f"}, .want = {.command = "list"}},
      {.args = {"status", "list"}, .want = {.command = "status", .recordingId = "list"}},
      {.args = {"status", " . "}, .want = {.command = "status", .recordingId = " . "}},
      {.args = {"status", "..."}, .want = {.command = "status", .recordingId = "..."}},
      {.args = {"status", "abc", "--json", "--api-key", "-h", "--base-url", "http://127.0.0.1:9"},
       .want = {.command = "status",
                .recordingId = "abc",
                .apiKey = "-h",
                .baseUrl = "http://127.0.0.1:9",
                .jsonOutput = true}},
      {.args = {"--api-key= k ", "status", "abc", "--api-key=a=b"},
       .want = {.command = "status", .recordingId = "abc", .apiKey = "a=b"},
       .env = {}},
      {.args = {"list"},
       .want = {.command = "list"},
       .env = {{"PARDENVALE_API_KEY", "key"}, {"PARDENVALE_BASE_URL", ""}}},
      {.args = {"list"},
       .want = {.command = "list", .baseUrl = "   "},
       .env = {{"PARDENVALE_API_KEY", "key"}, {"PARDENVALE_BASE_URL", "   "}}},
      {.args = {"list"},
       .want = {.command = "list", .apiKey = " env key ", .baseUrl = "https://192.0.2.10"},
       .env = {{"PARDENVALE_API_KEY", " env key "}, {"PARDENVALE_BASE_URL", "https://192.0.2.10"}}},
      {.args = {"list", "--base-url=https://192.0.2.10/x?a=b=c"},
       .want = {.command = "list", .baseUrl = "https://192.0.2.10/x?a=b=c"}},
  };
  for (const Row& row : rows) expectOutcome(row);
}

TEST(ParseArgs, HelpEndsParsingAtOnce) {
  // An inline value on the help option is ignored, so "--help=no" still asks for help. What
  // follows is never read: neither "bogus" nor "--page 0" turns the outcome into a usage error.
  const std::vector<std::string> cases[] = {
      {"--help"},         {"--help=no"},
      {"-h=", "list"},    {"-h", "list", "bogus"},
      {"list", "--help"}, {"--json", "status", "--help", "--page", "0"},
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(quoted(args));
    // With no key set, this also shows that help comes before the check for a complete invocation.
    Result<Invocation> got = parseArgs(args, testing::fakeEnvironment({}));
    ASSERT_FALSE(got.ok());
    EXPECT_TRUE(got.error().is(errHelpRequested));
  }
}

TEST(ParseArgs, ReadsTheEnvironmentOnceEachBeforeAnyArgument) {
  // These end in four different ways: no command, help, an unknown command and success. The reads
  // must be the same in each.
  const std::vector<std::string> cases[] = {{}, {"--help"}, {"bogus"}, {"list"}};
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(quoted(args));
    // Declared inside the loop so that each case starts with an empty record.
    std::vector<std::string> reads;
    Getenv recording = [&reads](const std::string& name) {
      reads.push_back(name);
      return std::string("key");
    };
    (void)parseArgs(args, recording);
    // Comparing the whole vector fixes the order and also catches a variable read twice or a third
    // one read.
    EXPECT_EQ(reads, (std::vector<std::string>{"PARDENVALE_API_KEY", "PARDENVALE_BASE_URL"}));
  }
}

TEST(ParseArgs, TakesWholeNumbersWithinTheSigned64BitRange) {
  // One leading "+" is dropped and the digits are rewritten from the parsed number, so "+0007"
  // would give "7". "++1" fails on its second sign and "+" on having no digits left.
  // "9223372036854775808" is one above the largest signed 64-bit value, and "0" parses but is
  // below 1.
  struct Case {
    std::string value;
    std::string canonical;  // empty when the value is refused
  } cases[] = {
      {"1", "1"},
      {"0007", "7"},
      {"+7", "7"},
      {"9223372036854775807", "9223372036854775807"},
      {"+0009223372036854775807", "9223372036854775807"},
      {"9223372036854775808", ""},
      {"99999999999999999999", ""},
      {"-9223372036854775808", ""},
      {"0", ""},
      {"-0", ""},
      {"+0", ""},
      {"-1", ""},
      {"+", ""},
      {"-", ""},
      {"++1", ""},
      {"+-1", ""},
      {" 7", ""},
      {"7 ", ""},
      {"1_000", ""},
      {"1,000", ""},
      {"1e3", ""},
      {"0x10", ""},
      {"\xd9\xa1", ""},  // U+0661 ARABIC-INDIC DIGIT ONE is not an ASCII digit
  };
  for (const Case& c : cases) {
    for (const std::string option : {"--page", "--page-size"}) {
      // The inline form hands over the value whatever it starts with, so no case depends on how a
      // following argument would be read.
      Row row{.args = {"list", option + "=" + c.value}};
      if (c.canonical.empty()) {
        row.error = option + " requires a positive integer";
      } else {
        // The query key differs from the option's name: "--page-size=0007" must end up as pageSize
        // holding "7".
        row.want = {.command = "list",
                    .query = {{option == "--page" ? "page" : "pageSize", {c.canonical}}}};
      }
      expectOutcome(row);
    }
  }
}

// The match is exact, without trimming or case folding, so "tRUE" and " true" are refused although
// "TRUE" and "true" pass.
TEST(ParseArgs, AcceptsExactlyTheBooleanWords) {
  struct Case {
    std::string word;
    std::optional<bool> value;  // empty when the word is refused
  } cases[] = {
      {"1", true},          {"t", true},
      {"T", true},          {"true", true},
      {"True", true},       {"TRUE", true},
      {"0", false},         {"f", false},
      {"F", false},         {"false", false},
      {"False", false},     {"FALSE", false},
      {"", std::nullopt},   {"yes", std::nullopt},
      {"on", std::nullopt}, {"tRUE", std::nullopt},
      {"2", std::nullopt},  {" true", std::nullopt},
  };
  for (const Case& c : cases) {
    // The empty word makes "--json=", which is an error, unlike a bare --json, which means true.
    Row row{.args = {"--json=" + c.word, "list"}};
    if (c.value) {
      row.want = {.command = "list", .jsonOutput = *c.value};
    } else {
      row.error = "--json requires a boolean";
    }
    expectOutcome(row);
  }
}

// White space matters only for deciding whether a value is blank; an accepted value keeps its
// surrounding spaces, as the row with "abc" shows.
TEST(ParseArgs, BlankTestsTrimUnicodeWhiteSpace) {
  const std::string nbsp = "\xc2\xa0";             // U+00A0
  const std::string nextLine = "\xc2\x85";         // U+0085
  const std::string ideographic = "\xe3\x80\x80";  // U+3000
  // The rows reach the blank test by its separate routes: the recording id, an option's value, and
  // the key from the environment. A blank --api-key is refused as soon as it is met, a blank
  // variable only after the walk, hence the two messages.
  const Row rows[] = {
      {.args = {"status", nbsp}, .error = "invalid recordingId"},
      {.args = {"status", nextLine}, .error = "invalid recordingId"},
      {.args = {"status", ideographic + "\t" + nbsp}, .error = "invalid recordingId"},
      {.args = {"list", "--status", ideographic}, .error = "--status requires a non-empty value"},
      {.args = {"--api-key=" + nextLine, "list"}, .error = "--api-key requires a non-empty value"},
      {.args = {"list"},
       .error = "API key is required; use --api-key or PARDENVALE_API_KEY",
       .env = {{"PARDENVALE_API_KEY", nbsp + ideographic + nextLine}}},
      {.args = {"status", nbsp + "abc" + ideographic},
       .want = {.command = "status", .recordingId = nbsp + "abc" + ideographic}},
      {.args = {"status", "\xe2\x80\x8b"},  // U+200B ZERO WIDTH SPACE is not white space
       .want = {.command = "status", .recordingId = "\xe2\x80\x8b"}},
  };
  for (const Row& row : rows) expectOutcome(row);
}

}  // namespace
}  // namespace pv
