#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pv {

// The program's commands.
enum class Command : std::uint8_t { list, status, detail };

// The sections of a detail record, declared in their fixed output order.
enum class DetailSection : std::uint8_t { metadata, progress, summary, todo, outline, transcript };

// The command's word on the command line: "list", "status" or "detail".
constexpr std::string_view commandName(Command command) {
  switch (command) {
    case Command::list:
      return "list";
    case Command::status:
      return "status";
    case Command::detail:
      return "detail";
  }
  return {};
}

// The built-in base URL of the service: https, scheme and host only.
inline constexpr std::string_view defaultBaseUrl = "https://api.pardenvale.com";

// The parsed command line. Built once by parseArgs; read, never changed, later.
struct Invocation {
  Command command = Command::list;
  std::string recordingId;  // as typed; empty for list
  std::string apiKey;       // as typed, never trimmed
  std::string baseUrl;
  bool jsonOutput = false;
  std::optional<DetailSection> section;  // none: all sections
  // Query parameters; every key holds exactly one value.
  std::map<std::string, std::vector<std::string>> query;
};

}  // namespace pv
