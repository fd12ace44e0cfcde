#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace pv {

// The section names of a detail record, in their fixed output order.
inline constexpr std::array<std::string_view, 6> detailSections = {
    "metadata", "progress", "summary", "todo", "outline", "transcript"};

// The built-in base URL of the service: https, scheme and host only.
inline constexpr std::string_view defaultBaseUrl = "https://api.pardenvale.com";

// The parsed command line. Built once by parseArgs; read, never changed, later.
struct Invocation {
  std::string command;      // "list", "status" or "detail"
  std::string recordingId;  // as typed; empty for list
  std::string apiKey;       // as typed, never trimmed
  std::string baseUrl;
  bool jsonOutput = false;
  std::string section;  // empty (all sections) or one of detailSections
  // Query parameters; every key holds exactly one value.
  std::map<std::string, std::vector<std::string>> query;
};

}  // namespace pv
