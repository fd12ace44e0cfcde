#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/process_end.h"
#include "cli/run.h"
#include "core/io.h"

namespace {

// A reader that has gone must make a write fail with EPIPE, which run reports
// and maps to its exit code, instead of ending the process silently.
void reportBrokenPipesAsErrors() {
  std::signal(SIGPIPE, SIG_IGN);
}

// The TLS library appends each session's secrets to the file this variable
// names, and with them a recording of the connection shows the API key. The
// program writes no files, so the variable goes before any library reads it.
void dropTlsKeyLogVariable() {
  ::unsetenv("SSLKEYLOGFILE");
}

}  // namespace

int main(int argc, char** argv) {
  reportBrokenPipesAsErrors();
  dropTlsKeyLogVariable();
  // Set up before any thread starts, so that every thread meets them.
  pv::endRunWhenMemoryRunsOut(2, "out of memory");
  pv::ProcessTimeLimit timeLimit(2);
  std::vector<std::string> args(argv + 1, argv + argc);
  pv::Getenv getenv = [](const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return std::string(value != nullptr ? value : "");
  };
  pv::FdWriter out(1);
  pv::FdWriter err(2);
  return pv::run(args, getenv, nullptr, out, err, &timeLimit);
}
