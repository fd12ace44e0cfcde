// SSLKEYLOGFILE would make the TLS library append each session's secrets to a
// file, and with them a recording of the connection shows the API key.
#include <gtest/gtest.h>

#include <filesystem>

#include "fixture.h"
#include "testing/test_ca.h"

namespace pv::process {
namespace {

TEST(TlsKeyLog, TheVariableIsNeverHonoured) {
  testing::TestCa ca;
  e2e::Sandbox sandbox({"--cert", ca.certFile(), "--key", ca.keyFile()});
  ASSERT_TRUE(sandbox.url().starts_with("https://127.0.0.1:")) << sandbox.url();
  const std::filesystem::path keyLog = std::filesystem::path(ca.directory()) / "keys.log";

  std::vector<std::string> environment = e2e::clientEnvironment(sandbox.url());
  environment.push_back("SSL_CERT_FILE=" + ca.caFile());
  environment.push_back("SSLKEYLOGFILE=" + keyLog.string());
  EXPECT_EQ(e2e::runPardenvale({"status", "rec-7"}, environment),
            (e2e::Outcome{0,
                          "recordingId: rec-7\n"
                          "state: completed\n"
                          "stage: done\n"
                          "overallProgress: 100\n"
                          "retryable: false\n",
                          ""}));
  EXPECT_FALSE(std::filesystem::exists(keyLog));
}

}  // namespace
}  // namespace pv::process
