#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "core/getenv.h"
#include "core/result.h"

namespace pv::sandbox {

inline constexpr int defaultPort = 8787;
// Accepted when no key is configured, so the sandbox works out of the box.
inline constexpr std::string_view demoApiKey = "sandbox-demo-key";
inline constexpr std::string_view apiKeyVariable = "PARDENVALE_SANDBOX_KEY";

// Signals that --help was given; recognised by identity.
inline const Error errHelpRequested{"help requested"};

// The sandbox's command line.
struct Options {
  int port = defaultPort;  // 0 picks a free port
  std::string certFile;    // https when set, together with keyFile
  std::string keyFile;
  std::string apiKey;      // from --api-key; empty when not given
  std::string apiKeyFile;  // from --key-file; empty when not given
  std::string dataDir;     // empty: the built-in data set
  bool edgeCases = false;  // the built-in edge-case set instead of the usual one
  std::string basePath;    // "" or "/segment..." without a trailing "/"
  bool indent = false;     // indented answers instead of compact ones
  bool noGzip = false;     // answers never compressed, whatever the client asks
  std::chrono::milliseconds hang{40'000};
  std::chrono::milliseconds latency{0};
  unsigned failEvery = 0;
  int failStatus = 503;
  std::chrono::milliseconds stage{2'000};
};

// Parses the arguments after the program name; errHelpRequested for --help.
Result<Options> parseOptions(const std::vector<std::string>& args);

// The accepted API key: --api-key, else the first line of --key-file, else the
// environment variable, else the demo key. Never empty.
Result<std::string> resolveApiKey(const Options& options, const Getenv& getenv);

// The help text, ending with a line feed.
std::string usageText();

}  // namespace pv::sandbox
