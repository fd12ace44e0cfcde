// What the program and the libraries it loads read behind its back: every
// environment variable looked up and every file opened through the C library,
// recorded by a preloaded library while the real binary runs against a local
// sandbox. Each must be one that SECURITY.md accounts for, and the ones it
// says are never read must not be.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fixture.h"
#include "testing/temp_directory.h"
#include "testing/test_ca.h"

namespace pv::e2e {
namespace {

// What a run looked up and opened.
struct Reads {
  // Filled from the log lines whose first word is "env".
  std::set<std::string> variables;
  // Takes the log lines of every other kind.
  std::set<std::string> files;
};

// What SECURITY.md's table of library reads names: variables, and files or
// directories (ending in "/") by absolute path.
struct Accounted {
  std::set<std::string> variables;
  std::set<std::string> paths;
};

// Walks the notes in two passes over one stream: up to the heading, then through the table rows
// until the next "## " heading. A missing file or heading gives two empty sets, which the test
// below turns into a failure of its own.
Accounted accountedInSecurityNotes() {
  std::ifstream notes(PV_SOURCE_DIR "/SECURITY.md");
  std::string line;
  // The empty body is intended: the loop stops just after the heading, which must match exactly,
  // and the next loop reads on from there.
  while (std::getline(notes, line) && line != "## What the libraries read") {
  }
  Accounted accounted;
  const std::regex quoted("`([^`]+)`");
  while (std::getline(notes, line) && !line.starts_with("## ")) {
    if (!line.starts_with("|")) continue;
    for (std::sregex_iterator it(line.begin(), line.end(), quoted), end; it != end; ++it) {
      std::string name = (*it)[1];
      if (name.starts_with("/")) {
        // Quoted text that starts with a slash is a path, an identifier is a variable, and
        // anything else in backquotes, such as `a-b`, is ignored.
        accounted.paths.insert(name);
      } else if (std::regex_match(name, std::regex("[A-Za-z_][A-Za-z0-9_]*"))) {
        accounted.variables.insert(name);
      }
    }
  }
  return accounted;
}

// A known path without a closing slash matches only itself, while "/a/" covers "/a/b/c" but not
// "/a".
bool isAccountedPath(const Accounted& accounted, const std::string& path) {
  for (const std::string& known : accounted.paths) {
    if (path == known || (known.ends_with("/") && path.starts_with(known))) return true;
  }
  return false;
}

// OpenSSL also opens the configuration OPENSSL_CONF names and every file its `.include`s name.
std::set<std::string> opensslConfigurationFiles(const Accounted& accounted,
                                                const std::vector<std::string>& environment) {
  // The "=" in the prefix keeps OPENSSL_CONF from matching an OPENSSL_CONF_INCLUDE entry. Unset
  // and empty variables look the same to the caller.
  auto variable = [&](const std::string& name) {
    for (const std::string& entry : environment) {
      if (entry.starts_with(name + "=")) return entry.substr(name.size() + 1);
    }
    return std::string();
  };
  std::set<std::string> files;
  std::vector<std::string> pending;
  for (const std::string& path : accounted.paths) {
    // These only seed the search for includes. They are not added to the result, since
    // isAccountedPath already accepts them.
    if (path.ends_with(".cnf")) pending.push_back(path);
  }
  if (std::string named = variable("OPENSSL_CONF"); !named.empty()) {
    files.insert(named);
    pending.push_back(named);
  }
  // Relative includes are found in OPENSSL_CONF_INCLUDE, or else in the working directory.
  std::string directory = variable("OPENSSL_CONF_INCLUDE");
  // The directory is put straight in front of relative names, so it needs its slash; when empty,
  // it leaves them relative.
  if (!directory.empty() && !directory.ends_with("/")) directory += "/";
  // The separator is "=" or plain blanks, and the group stops before trailing blanks or a comment:
  // ".include = /a/b.cnf  # x" yields "/a/b.cnf".
  const std::regex includeLine(R"(\s*\.include(?:\s*=\s*|\s+)([^#]*?)\s*(?:#.*)?)");
  const std::regex includedName(R"(.+\.(cnf|conf))", std::regex::icase);
  // A file that cannot be opened yields no lines, so it simply adds no includes.
  while (!pending.empty()) {
    std::ifstream configuration(pending.back());
    pending.pop_back();
    std::smatch match;
    for (std::string line; std::getline(configuration, line);) {
      if (!std::regex_match(line, match, includeLine) || match.length(1) == 0) continue;
      std::string path = match.str(1);
      if (!path.starts_with("/")) path.insert(0, directory);
      std::vector<std::string> included = {path};
      std::error_code error;
      if (std::filesystem::is_directory(path, error)) {
        // The directory itself is opened to be listed, so it counts as well; its matching entries
        // then take its place in the list to follow.
        files.insert(path);
        included.clear();
        // With the error code, a directory that cannot be opened gives an empty range instead of
        // an exception.
        for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
          const std::string name = entry.path().filename().string();
          if (std::regex_match(name, includedName))
            included.emplace_back(path).append("/").append(name);
        }
      }
      for (const std::string& file : included) {
        // Only a name seen for the first time is queued, so files that include each other cannot
        // loop forever.
        if (files.insert(file).second) pending.push_back(file);
      }
    }
  }
  return files;
}

class LibraryReads : public ::testing::Test {
 protected:
  // Runs pardenvale with `args` and exactly `environment`, recording its reads.
  Reads runRecorded(const std::vector<std::string>& args, std::vector<std::string> environment,
                    int expectedExit) {
    const std::string log = (scratch_.path() / "reads.log").string();
    // The runs of one test share this path, so a leftover log would pass off an earlier run's
    // reads as this one's.
    std::filesystem::remove(log);
    environment.emplace_back("LD_PRELOAD=" PV_READ_RECORDER);
    environment.push_back("PV_READ_LOG=" + log);
    environment.push_back("HOME=" + home().string());
    std::vector<std::string> argv = {PV_PARDENVALE_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    Outcome outcome = testing::runProgram(argv, environment);
    EXPECT_EQ(outcome.exitCode, expectedExit) << outcome.err;
    Reads reads;
    std::ifstream in(log);
    // The first word is the kind and the rest of the line the name, so paths with spaces stay
    // whole.
    for (std::string kind, what; in >> kind && std::getline(in >> std::ws, what);) {
      (kind == "env" ? reads.variables : reads.files).insert(what);
    }
    return reads;
  }

  // A home directory with the files that libcurl's command-line tool and
  // netrc users keep there.
  std::filesystem::path home() {
    std::filesystem::path home = scratch_.path() / "home";
    // Later calls find the directory and leave its files as they are.
    if (!std::filesystem::exists(home)) {
      std::filesystem::create_directories(home);
      std::ofstream(home / ".netrc") << "machine 127.0.0.1 login someone password secret\n";
      std::ofstream(home / ".curlrc") << "proxy = http://127.0.0.1:9\n";
    }
    return home;
  }

  testing::TempDirectory scratch_{"pardenvale-reads"};
};

TEST_F(LibraryReads, EveryVariableAndFileReadIsAccountedFor) {
  const Accounted accounted = accountedInSecurityNotes();
  // Stops here with one clear message instead of reporting every variable as unaccounted for.
  ASSERT_FALSE(accounted.variables.empty()) << "no table of library reads in SECURITY.md";
  testing::TestCa ca;
  Sandbox tls({"--cert", ca.certFile(), "--key", ca.keyFile()});
  Sandbox plain;
  // The port alone is needed, to reach the same sandbox under another spelling of its host name.
  const std::string plainPort = plain.url().substr(plain.url().rfind(':') + 1);
  // Variables that a library would act on if it read them: none may be read.
  const std::vector<std::string> neverRead = {
      "ALL_PROXY",  "all_proxy", "CURL_SSL_BACKEND", "CURL_HOME", "HOME",
      "ICU_DATA",   "LANG",      "LC_ALL",           "LC_CTYPE",  "KRB5_CONFIG",
      "KRB5CCNAME", "LDAPCONF",  "LDAPRC",           "LDAPNOINIT"};
  // Set to real values so that a library that honours them has something to act on; HOME is added
  // by runRecorded.
  const std::vector<std::string> tempting = {
      "ALL_PROXY=http://127.0.0.1:9",
      "all_proxy=http://127.0.0.1:9",
      "CURL_SSL_BACKEND=gnutls",
      "CURL_HOME=" + home().string(),
      "ICU_DATA=/nonexistent",
      "LANG=C.UTF-8",
      "LC_ALL=C.UTF-8",
  };
  auto environment = [&](const std::string& baseUrl, std::vector<std::string> extra) {
    std::vector<std::string> variables = clientEnvironment(baseUrl);
    variables.insert(variables.end(), tempting.begin(), tempting.end());
    variables.insert(variables.end(), extra.begin(), extra.end());
    return variables;
  };
  struct Run {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> environment;
    int exitCode;
  };
  // The run against the system's roots expects exit code 1, because the sandbox's certificate
  // comes from the test's own CA.
  const Run runs[] = {
      {"https with SSL_CERT_FILE",
       {"--json", "detail", "rec-7"},
       environment(tls.url(), {"SSL_CERT_FILE=" + ca.caFile()}),
       0},
      {"https with SSL_CERT_DIR",
       {"list"},
       environment(tls.url(), {"SSL_CERT_DIR=" + ca.caDirectory()}),
       0},
      {"https against the system's roots", {"status", "rec-7"}, environment(tls.url(), {}), 1},
      {"http to localhost beside a proxy",
       {"detail", "rec-7", "--section", "todo"},
       environment("http://LocalHost:" + plainPort,
                   {"HTTP_PROXY=http://127.0.0.1:9", "NO_PROXY=example.test"}),
       0},
      {"help", {"--help"}, environment(plain.url(), {}), 0},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.name);
    Reads reads = runRecorded(run.args, run.environment, run.exitCode);
    // Worked out for each run, as it depends on that run's environment.
    const std::set<std::string> configuration =
        opensslConfigurationFiles(accounted, run.environment);
    // With an empty log the loops below would have nothing to check and the run would pass.
    EXPECT_TRUE(reads.variables.contains("PARDENVALE_API_KEY")) << "the recorder saw nothing";
    for (const std::string& variable : reads.variables) {
      EXPECT_TRUE(accounted.variables.contains(variable))
          << variable << " is read but SECURITY.md does not say so";
    }
    for (const std::string& variable : neverRead) {
      EXPECT_FALSE(reads.variables.contains(variable)) << variable;
    }
    for (const std::string& file : reads.files) {
      // The test's own certificates lie in a temporary place that the notes cannot name.
      if (file.starts_with(ca.directory())) continue;
      // Checked apart from the table, so a listed parent directory cannot excuse a file in the
      // home directory.
      EXPECT_FALSE(file.starts_with(home().string())) << file;
      EXPECT_TRUE(isAccountedPath(accounted, file) || configuration.contains(file))
          << file << " is opened but SECURITY.md does not say so";
    }
  }
}

}  // namespace
}  // namespace pv::e2e
