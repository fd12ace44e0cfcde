// Command-line parsing over arbitrary argument lists. The first byte picks the
// environment (key set, unset or blank; base URL set or not); the rest is cut
// into arguments at NUL bytes.
#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include "cli/parse_args.h"
#include "fuzz_support.h"
#include "output/detail_sections.h"

namespace pv::fuzz {
namespace {

// Each name is combined with the tails in allowedMessages, so an option missing here would turn
// its usage errors into failures of the check in checkError.
constexpr std::array<std::string_view, 11> optionNames = {
    "-h",        "--help", "--json",      "--include-words", "--api-key",    "--base-url",
    "--section", "--page", "--page-size", "--status",        "--source-type"};

// Every message a usage error may carry: fixed texts, and the templates with
// each option name filled in.
std::set<std::string> allowedMessages() {
  // Matching is by whole string, so a reworded parser message has to be changed here too, and a
  // message that echoes an argument counts as unknown.
  std::set<std::string> messages = {
      "unknown option",
      "--section requires detail and one of metadata, progress, summary, todo, outline, "
      "transcript",
      "--include-words requires the detail command",
      "unknown command; expected list, status, or detail",
      "unexpected positional argument",
      "invalid recordingId",
      "expected a command: list, status, or detail",
      "recordingId is required",
      "API key is required; use --api-key or PARDENVALE_API_KEY",
  };
  // Every name gets every tail, which admits pairs such as "--help requires a boolean" next to
  // "--page requires a positive integer". The set bounds what may be said; it does not tell which
  // option may say it.
  for (std::string_view option : optionNames) {
    const std::string name(option);
    for (const char* tail :
         {" requires a value", " requires a non-empty value", " requires the list command",
          " requires a positive integer", " requires a boolean"}) {
      messages.insert(name + tail);
    }
  }
  return messages;
}

// Built on the first call and kept for the life of the process, so later inputs pay only for the
// lookup.
const std::set<std::string>& messages() {
  static const std::set<std::string> all = allowedMessages();
  return all;
}

// Bytes that occur somewhere in the allowed messages: a key with any other
// byte can only show in a message by leaking.
bool occursInMessages(unsigned char byte) {
  // No message holds a digit, for instance, so the '3' in "env-K3Y" is enough to tell that key
  // from message text.
  static const std::string bytes = [] {
    std::string all;
    for (const std::string& message : messages()) all += message;
    return all;
  }();
  return bytes.find(static_cast<char>(byte)) != std::string::npos;
}

// Decodes the code point at `i`, or returns 0 for an invalid sequence.
char32_t codePointAt(const std::string& text, std::size_t& i) {
  unsigned char lead = static_cast<unsigned char>(text[i]);
  // A stray continuation byte (0x80 to 0xbf) also gets length 2 here and is turned away by the
  // validity check. At the end of the text substr returns a shorter piece, so a cut-off sequence
  // is judged on the bytes that remain.
  std::size_t length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
  if (!isValidUtf8(std::string_view(text).substr(i, length))) {
    ++i;
    return 0;
  }
  // The shift leaves the payload bits of the lead byte: 0x1f for two bytes, 0x0f for three, 0x07
  // for four. For C2 A0, 0xc2 & 0x1f is 2, and (2 << 6) | 0x20 gives 0xa0, the no-break space.
  char32_t value = length == 1 ? lead : lead & (0x7f >> length);
  for (std::size_t k = 1; k < length; ++k) value = (value << 6) | (text[i + k] & 0x3f);
  i += length;
  return value;
}

// These are the code points with the Unicode White_Space property. The 0 that codePointAt returns
// for an invalid byte is not among them.
bool isWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
         c == 0x3000;
}

// Empty text counts as blank. The loop has no step of its own because codePointAt moves `i`
// forward, by one byte even on invalid input, so it ends.
bool isBlank(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    if (!isWhiteSpace(codePointAt(text, i))) return false;
  }
  return true;
}

// Canonical means digits only, without sign or leading zero: "10" passes, while "0", "007" and
// "+5" fail. Size is bounded by the digit count alone, at most 19.
bool isPositiveCanonical(const std::string& text) {
  return !text.empty() && text[0] != '0' && text.size() <= 19 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void checkInvocation(const Invocation& invocation) {
  const Command command = invocation.command;
  require(command == Command::list || command == Command::status || command == Command::detail,
          "command");
  require(!invocation.section || std::find(detailSections.begin(), detailSections.end(),
                                           *invocation.section) != detailSections.end(),
          "section is one of the detail sections");
  require(!invocation.section || command == Command::detail, "section only for detail");
  require(!isBlank(invocation.apiKey), "api key is not blank");
  require(!invocation.baseUrl.empty(), "base URL is set");
  if (command == Command::list) {
    require(invocation.recordingId.empty(), "list has no recording id");
  } else {
    // "." and ".." mean the current and the parent directory in a URL path, so as an id they would
    // alter the path instead of naming a recording.
    require(!isBlank(invocation.recordingId) && invocation.recordingId != "." &&
                invocation.recordingId != "..",
            "recording id is valid");
  }
  for (const auto& [key, values] : invocation.query) {
    // This also guarantees that values[0] exists for the branches below.
    require(values.size() == 1, "one value per query key");
    if (key == "page" || key == "pageSize") {
      require(command == Command::list && isPositiveCanonical(values[0]), "page numbers canonical");
    } else if (key == "status" || key == "sourceType") {
      require(command == Command::list && !isBlank(values[0]), "list filters");
    } else if (key == "includeWords") {
      require(command == Command::detail && (values[0] == "true" || values[0] == "false"),
              "includeWords");
    } else {
      // A query key added to the parser needs its own branch above, or each input that sets it
      // fails here.
      require(false, "known query key");
    }
  }
}

// The API keys that the command line and the environment offered.
std::vector<std::string> offeredKeys(const std::vector<std::string>& args,
                                     const std::string& environmentKey) {
  std::vector<std::string> keys = {environmentKey};
  for (std::size_t i = 0; i < args.size(); ++i) {
    // 10 is the length of "--api-key=". Both spellings are collected from the raw arguments,
    // whether or not the parser got as far as using them.
    if (args[i].starts_with("--api-key=")) keys.push_back(args[i].substr(10));
    if (args[i] == "--api-key" && i + 1 < args.size()) keys.push_back(args[i + 1]);
  }
  return keys;
}

// A key made only of message bytes, such as "list", can stand in a message by coincidence, so it
// proves nothing and is skipped. So is an empty key, which find would locate in any message.
bool mayLeak(const std::string& key) {
  return !key.empty() && std::any_of(key.begin(), key.end(), [](char c) {
    return !occursInMessages(static_cast<unsigned char>(c));
  });
}

// Looks at every argument, even one that follows an option as its value. The check runs one way: a
// help result needs such an argument, but such an argument need not give a help result.
bool asksForHelp(const std::vector<std::string>& args) {
  return std::any_of(args.begin(), args.end(), [](const std::string& arg) {
    return arg == "-h" || arg == "--help" || arg.starts_with("-h=") || arg.starts_with("--help=");
  });
}

void checkError(const Error& error, const std::vector<std::string>& args,
                const std::string& environmentKey) {
  // A help request is reported as an error too, but its message is not in the allowed set, so it
  // has to leave before the lookup.
  if (error.is(errHelpRequested)) {
    require(asksForHelp(args), "help only when asked");
    return;
  }
  require(messages().count(error.message()) == 1, "message is a known usage error");
  for (const std::string& key : offeredKeys(args, environmentKey)) {
    if (mayLeak(key)) require(error.message().find(key) == std::string::npos, "key in message");
  }
}

}  // namespace
}  // namespace pv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pv::fuzz;
  // Without a first byte there is nothing to pick from, and size - 1 below would wrap around.
  if (size == 0) return 0;
  const uint8_t environment = data[0];
  // The low two bits pick the key: 0 is unset, 1 is blank (with a no-break space, so an ASCII-only
  // test would miss it), 2 and 3 are set. Bit 4 adds the base URL, so byte 5 gives a blank key
  // with a base URL.
  const std::string environmentKey = (environment & 3) == 0   ? ""
                                     : (environment & 3) == 1 ? " \xc2\xa0\t"
                                                              : "env-K3Y";
  const std::string environmentBase = (environment & 4) ? "http://127.0.0.1:8080/base" : "";
  int lookups = 0;
  pv::Getenv getenv = [&](const std::string& name) -> std::string {
    ++lookups;
    if (name == "PARDENVALE_API_KEY") return environmentKey;
    if (name == "PARDENVALE_BASE_URL") return environmentBase;
    return "";
  };
  std::vector<std::string> args = splitOnNul(asText(data + 1, size - 1));
  pv::Result<pv::Invocation> result = pv::parseArgs(args, getenv);
  // The count must be 2 even when parsing fails or help is requested, so a parser that reads a
  // variable only when needed, or reads a third one, fails here.
  require(lookups == 2, "the environment is read once per variable");
  if (result.ok()) {
    checkInvocation(*result);
  } else {
    checkError(result.error(), args, environmentKey);
  }
  return 0;
}
