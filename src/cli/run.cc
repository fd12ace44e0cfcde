/*
 * Parses the command line, fetches the recordings and writes them out, stopping at the first step
 * that fails. Each failure puts its message on the error writer and ends in a nonzero exit code.
 */
#include "cli/run.h"

#include <string>
#include <string_view>
#include <utility>

#include "cli/error_line.h"
#include "cli/parse_args.h"
#include "cli/usage.h"
#include "client/fetch.h"
#include "output/write_output.h"

namespace pv {

namespace {

// Messages go out as one line each; a failure to write them changes nothing.
void printError(Writer& err, std::string_view message) {
  (void)err.write(errorLine(message));
}

}  // namespace

int run(const std::vector<std::string>& args, const Getenv& getenv, Transport* transport,
        Writer& stdoutWriter, Writer& stderrWriter, ExchangeTimeLimit* limit) {
  Result<Invocation> invocation = parseArgs(args, getenv);
  if (!invocation) {
    // The parser reports a request for help as an error, so it is picked out before the path that
    // returns 2.
    if (invocation.error().is(errHelpRequested)) {
      (void)stdoutWriter.write(usageText());
      return 0;
    }
    printError(stderrWriter, invocation.error().message());
    (void)stderrWriter.write("Run pardenvale --help for usage.\n");
    return 2;
  }

  Result<JsonDocument> data = fetchRecordings(transport, *invocation, getenv, limit);
  if (!data) {
    printError(stderrWriter, data.error().message());
    return 1;
  }

  // The document is moved out here, so `data` must not be read afterwards.
  if (!writeOutput(stdoutWriter, std::move(*data), *invocation)) {
    printError(stderrWriter, "could not write output");
    return 1;
  }
  return 0;
}

}  // namespace pv
