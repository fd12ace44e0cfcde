#include "cli/usage.h"

#include "core/invocation.h"

namespace pv {

const std::string& usageText() {
  static const std::string text =
      "Usage:\n"
      "  pardenvale [--api-key KEY] [--base-url URL] [--json] list [--page N] [--page-size N] "
      "[--status STATUS] [--source-type TYPE]\n"
      "  pardenvale [--api-key KEY] [--base-url URL] [--json] status <recordingId>\n"
      "  pardenvale [--api-key KEY] [--base-url URL] [--json] detail <recordingId> "
      "[--include-words] [--section SECTION]\n"
      "\n"
      "Sections: metadata, progress, summary, todo, outline, transcript.\n"
      "List status: processing, success, completed, failed.\n"
      "List source type: direct, youtube, realtime, system_sample.\n"
      "Global flags can also follow the command. Flags override PARDENVALE_API_KEY and\n"
      "PARDENVALE_BASE_URL. The default base URL is " +
      std::string(defaultBaseUrl) + ".\n";
  return text;
}

}  // namespace pv
