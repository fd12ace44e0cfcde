/*
 * Drives the openssl command to build a short-lived certificate chain in a temporary directory: a
 * self-signed CA, a server key with its signing request, then the server certificate signed by
 * that CA. The order is fixed, since signing reads the files of the first two steps.
 */
#include "testing/test_ca.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "testing/child_process.h"

namespace pv::testing {

namespace {

// Our own configuration, so that the machine's openssl.cnf adds nothing.
constexpr const char* opensslConfig = R"(
[req]
distinguished_name = name
prompt = no
[name]
CN = pardenvale test
[ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[server]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1, DNS:localhost, DNS:api.pardenvale.test
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
)";

std::string makeTemporaryDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pardenvale-ca-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real path afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("could not make a directory");
  return pattern;
}

void run(const std::vector<std::string>& argv) {
  Outcome outcome = runProgram(argv, currentEnvironment());
  // The message names argv[1], the openssl subcommand, so argv needs at least two entries.
  if (outcome.exitCode != 0) {
    throw std::runtime_error("openssl failed: " + argv[1] + ": " + outcome.err);
  }
}

}  // namespace

TestCa::TestCa() : directory_(makeTemporaryDirectory()) {
  const std::string config = directory_ + "/openssl.cnf";
  // The unnamed stream ends with this statement, which flushes and closes the file before openssl
  // reads it.
  std::ofstream(config) << opensslConfig;
  // Both keys are P-256 and, through -nodes, unencrypted, so that no passphrase is asked for.
  const std::vector<std::string> newKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                                           "-nodes"};
  std::vector<std::string> makeCa = {
      "openssl", "req", "-x509", "-config", config, "-extensions", "ca", "-keyout",
      directory_ + "/ca.key", "-out", caFile(), "-days", "2",
      // A name of its own, so that two CAs of one test differ.
      "-subj", "/CN=pardenvale test CA " + std::filesystem::path(directory_).filename().string()};
  makeCa.insert(makeCa.end(), newKey.begin(), newKey.end());
  std::vector<std::string> makeRequest = {"openssl", "req",          "-new",
                                          "-config", config,         "-keyout",
                                          keyFile(), "-out",         directory_ + "/server.csr",
                                          "-subj",   "/CN=127.0.0.1"};
  makeRequest.insert(makeRequest.end(), newKey.begin(), newKey.end());
  try {
    run(makeCa);
    run(makeRequest);
    // The extensions, with the names the server answers to, come from the configuration's server
    // section; the request carries only a common name.
    run({"openssl", "x509", "-req", "-in", directory_ + "/server.csr", "-CA", caFile(), "-CAkey",
         directory_ + "/ca.key", "-set_serial", "2", "-days", "2", "-extfile", config,
         "-extensions", "server", "-out", certFile()});
    std::filesystem::create_directory(caDirectory());
    std::filesystem::copy_file(caFile(), caDirectory() + "/ca.pem");
    // Adds the links named by subject hash through which OpenSSL finds a certificate in a
    // directory.
    run({"openssl", "rehash", caDirectory()});
  } catch (...) {
    // The destructor does not run when the constructor throws, so the directory has to go here.
    std::filesystem::remove_all(directory_);
    throw;
  }
}

TestCa::~TestCa() {
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

}  // namespace pv::testing
