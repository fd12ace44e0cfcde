#pragma once

#include <array>
#include <cstddef>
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

// The sections' names, indexed by DetailSection: each is the section's
// "--section" value and the heading of its text view. Every other list of the
// names (the usage error, the help text) is made from this one; the
// completions and the manual page are held to it by a test.
inline constexpr std::array<std::string_view, 6> detailSectionNames = {
    "metadata", "progress", "summary", "todo", "outline", "transcript"};

static_assert(static_cast<std::size_t>(DetailSection::transcript) + 1 == detailSectionNames.size(),
              "every section has its name, and the last section is the last enumerator");

// Every section in its fixed order, the order of the whole record's text view.
inline constexpr std::array<DetailSection, detailSectionNames.size()> detailSections = [] {
  std::array<DetailSection, detailSectionNames.size()> sections{};
  for (std::size_t i = 0; i < sections.size(); ++i) sections[i] = static_cast<DetailSection>(i);
  return sections;
}();

// The section's name: its "--section" value and the heading of its text view.
constexpr std::string_view sectionName(DetailSection section) {
  return detailSectionNames[static_cast<std::size_t>(section)];
}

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
