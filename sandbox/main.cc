/*
 * Runs the sandbox as a process: the command line becomes options, an accepted key and a catalog,
 * and a server bound to an Api over them answers until a signal stops it. The URLs go to standard
 * output, errors and the request log to standard error. The exit status is 2 for a bad command
 * line or key, 1 for a later failure and 0 for help or a clean end.
 */
#include <pthread.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api.h"
#include "builtin_data.h"
#include "catalog.h"
#include "options.h"
#include "server.h"

namespace {

using namespace pv::sandbox;

int fail(const std::string& message, int code) {
  std::cerr << "pardenvale-sandbox: " << message << "\n";
  return code;
}

// An unset variable reads as "", so resolveApiKey treats unset and empty alike and goes on to the
// demo key.
std::string environment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value != nullptr ? value : "";
}

ApiSettings settingsOf(const Options& options, std::string apiKey) {
  ApiSettings settings;
  settings.apiKey = std::move(apiKey);
  settings.basePath = options.basePath;
  settings.layout = options.indent ? Layout::Indented : Layout::Compact;
  settings.hang = options.hang;
  settings.latency = options.latency;
  settings.failEvery = options.failEvery;
  settings.failStatus = options.failStatus;
  settings.stage = options.stage;
  // The option is worded as a refusal, the setting as a permission, hence the negation.
  settings.gzip = !options.noGzip;
  return settings;
}

void logLine(const std::string& line) {
  // One mutex for the whole process: requests are answered on several threads, and their log lines
  // must not mix.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::cerr << line << std::endl;
}

// SIGINT and SIGTERM end the server cleanly: they are blocked in every thread
// and taken by one thread that waits for them, so no handler runs at an
// arbitrary point.
void stopOnSignal(Server& server) {
  // Static, because the detached thread still reads the set after this function has returned.
  static sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // A new thread inherits this mask, so the block has to be in place before serve() starts its
  // threads.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread([&server] {
    int signal = 0;
    sigwait(&signals, &signal);
    // A stop before the accept loop runs would be lost.
    while (!server.running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server.stop();
  }).detach();
}

int serve(int argc, char** argv) {
  pv::Result<Options> options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!options) {
    if (options.error().is(errHelpRequested)) {
      std::cout << usageText();
      return 0;
    }
    fail(options.error().message(), 2);
    std::cerr << "Run pardenvale-sandbox --help for usage.\n";
    return 2;
  }
  pv::Result<std::string> apiKey = resolveApiKey(*options, environment);
  if (!apiKey) return fail(apiKey.error().message(), 2);
  pv::Result<Catalog> catalog = !options->dataDir.empty() ? loadCatalog(options->dataDir)
                                : options->edgeCases      ? catalogFromFiles(edgeCaseDataFiles())
                                                          : catalogFromFiles(builtinDataFiles());
  if (!catalog) return fail(catalog.error().message(), 1);

  // Declared before the server and so destroyed after it, since the server answers requests
  // through it.
  Api api(std::move(*catalog), settingsOf(*options, *apiKey));
  pv::Result<std::unique_ptr<Server>> server = Server::bind(api, logLine, *options);
  if (!server) return fail(server.error().message(), 1);
  stopOnSignal(**server);
  // The flush of std::endl matters: serve() blocks next, and a script reading a pipe waits for
  // this line to learn the port.
  std::cout << "listening on " << (*server)->url() << options->basePath << std::endl;
  if ((*server)->onIpv6()) {
    std::string url = (*server)->url();
    url.replace(url.find("127.0.0.1"), 9, "[::1]");
    std::cout << "also listening on " << url << options->basePath << std::endl;
  }
  return (*server)->serve() ? 0 : 1;
}

}  // namespace

// Nothing in the sandbox throws on purpose, but its libraries may (memory,
// threads); the message then beats a bare abort.
int main(int argc, char** argv) {
  try {
    return serve(argc, argv);
  } catch (const std::exception& exception) {
    return fail(exception.what(), 1);
  }
}
