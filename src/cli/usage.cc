/*
 * Builds the help text once and hands out the same string afterwards. The allowed sections,
 * statuses and source types are joined in from shared lists, so those lines follow the lists when
 * they change.
 */
#include "cli/usage.h"

#include "cli/command_words.h"
#include "core/invocation.h"

namespace pv {

const std::string& usageText() {
  // Built on the first call and kept until the program exits, so callers may hold on to the
  // reference.
  static const std::string text =
      "Usage:\n"
      "  pardenvale [--api-key KEY] [--base-url URL] [--json] list [--page N] [--page-size N] "
      "[--status STATUS] [--source-type TYPE]\n"
      "  pardenvale [--api-key KEY] [--base-url URL] [--json] status <recordingId>\n"
      "  pardenvale [--api-key KEY] [--base-url URL] [--json] detail <recordingId> "
      "[--include-words] [--section SECTION]\n"
      "\n"
      "Sections: " +
      joinWords(detailSectionNames) +
      ".\n"
      "List status: " +
      joinWords(listStatuses) +
      ".\n"
      "List source type: " +
      joinWords(listSourceTypes) +
      ".\n"
      "Global flags can also follow the command. Flags override PARDENVALE_API_KEY and\n"
      "PARDENVALE_BASE_URL. The default base URL is " +
      std::string(defaultBaseUrl) + ".\n";
  return text;
}

}  // namespace pv
