/*
 * Turns the command line into checked Options and picks the API key to accept. parseOptions walks
 * the arguments once and hands flags to applyFlag and name-value pairs to apply, which checks a
 * value before storing it. Rules about two options together wait until the walk has ended, because
 * options may come in any order. Failures return as errors with a message, and nothing here prints
 * or exits. resolveApiKey works on the parsed options and may read a file or the environment.
 */
#include "options.h"

#include <charconv>
#include <fstream>
#include <optional>

#include "generated.h"

namespace pv::sandbox {

namespace {

// Ten days of milliseconds, or that many requests: more than anyone rehearses.
constexpr unsigned maxCount = 864'000'000;

// Empty text counts as blank too: the search then finds nothing and gives npos.
bool isBlank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

Result<int> parsePort(const std::string& text) {
  int port = -1;
  auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), port);
  // from_chars stops at the first character that does not fit, so the whole text must have been
  // used: "80x" parses as 80 but leaves the x. "-1" parses fully and fails the range, and a number
  // too big for int sets the code.
  if (code != std::errc() || end != text.data() + text.size() || port < 0 || port > 65535) {
    return Error("--port requires a number from 0 to 65535");
  }
  return port;
}

// A count of milliseconds or of requests: a decimal number without sign.
Result<unsigned> parseCount(const std::string& name, const std::string& text) {
  unsigned count = 0;
  auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), count);
  // For an unsigned type from_chars takes no minus sign, so "-1" fails instead of wrapping round.
  // "1e3" stops after the 1, and 864000001 is one above the limit.
  if (code != std::errc() || end != text.data() + text.size() || count > maxCount) {
    return Error(name + " requires a number from 0 to " + std::to_string(maxCount));
  }
  return count;
}

// Expects a name that isCountOption accepts; with another name a valid value would be dropped
// without an error. A new count option therefore needs a line in both functions.
Status applyCount(const std::string& name, const std::string& value, Options& options) {
  Result<unsigned> count = parseCount(name, value);
  if (!count) return count.error();
  if (name == "--hang-ms") options.hang = std::chrono::milliseconds(*count);
  if (name == "--latency-ms") options.latency = std::chrono::milliseconds(*count);
  if (name == "--stage-ms") options.stage = std::chrono::milliseconds(*count);
  if (name == "--fail-every") options.failEvery = *count;
  return {};
}

bool isCountOption(const std::string& name) {
  return name == "--hang-ms" || name == "--latency-ms" || name == "--stage-ms" ||
         name == "--fail-every";
}

// Options that take no value.
Status applyFlag(Options& options, const std::string& name) {
  if (name == "--indent") {
    options.indent = true;
  } else if (name == "--edge-cases") {
    options.edgeCases = true;
  } else if (name == "--no-gzip") {
    options.noGzip = true;
  } else {
    // parseOptions asks isFlag first, so this is reached only if the two lists of flags differ.
    return Error("unknown option " + name);
  }
  return {};
}

// Decides whether an option consumes the next argument: in "--indent --port 1" the flag must leave
// "--port" alone.
bool isFlag(const std::string& name) {
  return name == "--indent" || name == "--edge-cases" || name == "--no-gzip";
}

// A base path is kept as "/a/b": one leading "/" and no trailing one, so that
// joining it with an endpoint path needs no further care.
Result<std::string> parseBasePath(std::string text) {
  // The empty check comes first because front() must not be called on an empty string.
  if (text.empty() || text.front() != '/') return Error("--base-path must begin with /");
  while (!text.empty() && text.back() == '/') text.pop_back();
  // "/api/v2//" ends as "/api/v2", and "/" ends as "", the same as no base path.
  return text;
}

// Stores one value; an option given twice keeps the last one. The blank check runs before the name
// is looked at, so a blank value is reported even for an unknown option.
Status apply(Options& options, const std::string& name, const std::string& value) {
  if (isBlank(value)) return Error(name + " requires a non-empty value");
  if (name == "--port") {
    Result<int> port = parsePort(value);
    if (!port) return port.error();
    options.port = *port;
  } else if (name == "--cert") {
    options.certFile = value;
  } else if (name == "--key") {
    options.keyFile = value;
  } else if (name == "--api-key") {
    options.apiKey = value;
  } else if (name == "--key-file") {
    options.apiKeyFile = value;
  } else if (name == "--data") {
    options.dataDir = value;
  } else if (isCountOption(name)) {
    return applyCount(name, value, options);
  } else if (name == "--fail-status") {
    // Compared as text, so a spelling such as "0503" is refused as well.
    if (value != "503" && value != "429") return Error("--fail-status requires 503 or 429");
    options.failStatus = value == "503" ? 503 : 429;
  } else if (name == "--base-path") {
    Result<std::string> path = parseBasePath(value);
    if (!path) return path.error();
    options.basePath = *path;
  } else {
    return Error("unknown option " + name);
  }
  return {};
}

}  // namespace

Result<Options> parseOptions(const std::vector<std::string>& args) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Help ends the walk at once, without the pair checks below, but a bad option that stands
    // before it is reported first.
    if (arg == "-h" || arg == "--help") return errHelpRequested;
    if (arg.size() < 3 || arg.compare(0, 2, "--") != 0) return Error("unexpected argument");
    std::size_t equals = arg.find('=');
    // Without "=" the position is npos, and substr then takes the whole argument.
    std::string name = arg.substr(0, equals);
    std::string value;
    if (isFlag(name)) {
      if (equals != std::string::npos) return Error(name + " takes no value");
      if (Status status = applyFlag(options, name); !status) return status.error();
      continue;
    }
    if (equals != std::string::npos) {
      // Only the first "=" separates, so "--api-key=a=b" gives the value "a=b".
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      // The next argument is consumed whatever it looks like, even when it starts with "--".
      value = args[++i];
    } else {
      return Error(name + " requires a value");
    }
    if (Status status = apply(options, name, value); !status) return status.error();
  }
  // The two sides differ exactly when one file is given without the other.
  if (options.certFile.empty() != options.keyFile.empty()) {
    return Error("--cert and --key must be given together");
  }
  if (options.edgeCases && !options.dataDir.empty()) {
    return Error("--edge-cases and --data exclude each other");
  }
  return options;
}

Result<std::string> resolveApiKey(const Options& options, const Getenv& getenv) {
  // Empty can stand for "not given" because apply refuses blank values.
  if (!options.apiKey.empty()) return options.apiKey;
  // A key file that was named must yield a key: a failure is an error and does not fall through to
  // the environment or the demo key.
  if (!options.apiKeyFile.empty()) {
    std::ifstream file(options.apiKeyFile);
    std::string line;
    // An empty file fails in getline and gets the same message as a missing one. A last line
    // without a line feed is still read.
    if (!file || !std::getline(file, line)) return Error("cannot read --key-file");
    // getline removes only the line feed, so a file with CRLF line ends would leave a carriage
    // return in the key.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Only a wholly blank line is refused; spaces around a key are kept as part of it.
    if (isBlank(line)) return Error("--key-file holds no key on its first line");
    return line;
  }
  std::string fromEnvironment = getenv(std::string(apiKeyVariable));
  if (!fromEnvironment.empty()) return fromEnvironment;
  return std::string(demoApiKey);
}

// The generated-minutes limit is taken from its constant, but the defaults 8787, 2000 and 40000
// are typed into the text and must be changed together with options.h.
std::string usageText() {
  return "Usage: pardenvale-sandbox [options]\n"
         "\n"
         "A local stand-in for the recordings service, on 127.0.0.1 and [::1] only.\n"
         "\n"
         "Options:\n"
         "  --port N          port to listen on (default 8787; 0 picks a free one)\n"
         "  --cert FILE       PEM certificate; serve https with HTTP/2 through nghttpx\n"
         "                    (needs --key)\n"
         "  --key FILE        PEM private key of --cert\n"
         "  --api-key KEY     the accepted API key\n"
         "  --key-file FILE   read the accepted API key from the first line of FILE\n"
         "  --data DIR        serve the recordings in DIR/*.json instead of the built-in set\n"
         "  --edge-cases      serve the built-in set of odd but valid recordings instead\n"
         "  --base-path PATH  serve the endpoints below PATH (for example /api)\n"
         "  --indent          indent the JSON answers for reading\n"
         "  --no-gzip         never compress answers, even when the client asks\n"
         "  --latency-ms MS   wait MS milliseconds before every answer\n"
         "  --fail-every N    answer every Nth API request with --fail-status\n"
         "  --fail-status S   503 (the default) or 429, with Retry-After: 1\n"
         "  --stage-ms MS     stage time of the timed-success and timed-failure\n"
         "                    recordings (default 2000)\n"
         "  --hang-ms MS      how long fault-no-headers and fault-stalled-body keep a\n"
         "                    client waiting (default 40000)\n"
         "  -h, --help        show this text\n"
         "\n"
         "Without --api-key or --key-file the key comes from PARDENVALE_SANDBOX_KEY,\n"
         "or else is \"sandbox-demo-key\". Recording ids gen-<N>m (N from 1 to " +
         std::to_string(maxGeneratedMinutes) +
         ")\n"
         "give generated recordings with N minutes of transcript; ids fault-<NAME>\n"
         "call up the faults that pardenvale-sandbox(1) lists.\n"
         "The first line on standard output is \"listening on URL\"; one line per\n"
         "request is logged on standard error, never with the key.\n";
}

}  // namespace pv::sandbox
