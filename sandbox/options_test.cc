/*
 * Pins down how arguments become Options and which source supplies the API key. The parsing tests
 * pass plain argument lists without a program name and compare fields or exact error messages. The
 * key tests share a fixture that gives them a key file in a temporary directory and a fake
 * environment, so the variables of the real one play no part.
 */
#include "options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "testing/temp_directory.h"

namespace pv::sandbox {
namespace {

TEST(ParseOptions, DefaultsWithoutArguments) {
  Result<Options> options = parseOptions({});
  ASSERT_TRUE(options.ok());
  EXPECT_EQ(options->port, defaultPort);
  EXPECT_EQ(options->basePath, "");
  EXPECT_EQ(options->certFile, "");
  EXPECT_EQ(options->dataDir, "");
}

// Mixes "--name=value" with "--name value" in one list, so a wrong step over a consumed value
// would upset the options after it.
TEST(ParseOptions, TakesValuesAfterTheOptionOrAfterEquals) {
  Result<Options> options =
      parseOptions({"--port=0", "--cert", "c.pem", "--key=k.pem", "--api-key", "secret",
                    "--key-file", "key.txt", "--data", "dir", "--base-path", "/api/v2//"});
  // ASSERT leaves the test here on failure, before the result is dereferenced, and prints the
  // parser's message.
  ASSERT_TRUE(options.ok()) << options.error().message();
  EXPECT_EQ(options->port, 0);
  EXPECT_EQ(options->certFile, "c.pem");
  EXPECT_EQ(options->keyFile, "k.pem");
  EXPECT_EQ(options->apiKey, "secret");
  EXPECT_EQ(options->apiKeyFile, "key.txt");
  EXPECT_EQ(options->dataDir, "dir");
  // Both trailing slashes of "/api/v2//" are gone.
  EXPECT_EQ(options->basePath, "/api/v2");
}

// Each value differs from its default, so a field that was never stored would show.
TEST(ParseOptions, TakesTheRehearsalOptionsAndFlags) {
  Result<Options> options =
      parseOptions({"--indent", "--edge-cases", "--hang-ms", "1500", "--latency-ms=20",
                    "--fail-every", "3", "--fail-status", "429", "--stage-ms", "0"});
  ASSERT_TRUE(options.ok()) << options.error().message();
  EXPECT_TRUE(options->indent);
  EXPECT_TRUE(options->edgeCases);
  EXPECT_EQ(options->hang, std::chrono::milliseconds(1500));
  EXPECT_EQ(options->latency, std::chrono::milliseconds(20));
  EXPECT_EQ(options->failEvery, 3u);
  EXPECT_EQ(options->failStatus, 429);
  // Zero is a valid count and replaces the default of 2000 ms.
  EXPECT_EQ(options->stage, std::chrono::milliseconds(0));
}

TEST(ParseOptions, CompressesUnlessToldNotTo) {
  Result<Options> usual = parseOptions({});
  ASSERT_TRUE(usual.ok());
  EXPECT_FALSE(usual->noGzip);
  Result<Options> plain = parseOptions({"--no-gzip"});
  ASSERT_TRUE(plain.ok()) << plain.error().message();
  EXPECT_TRUE(plain->noGzip);
  // A flag refuses any "=", even with a value that looks like yes.
  EXPECT_FALSE(parseOptions({"--no-gzip=1"}).ok());
}

TEST(ParseOptions, RootBasePathMeansNone) {
  Result<Options> options = parseOptions({"--base-path", "/"});
  ASSERT_TRUE(options.ok());
  EXPECT_EQ(options->basePath, "");
}

TEST(ParseOptions, HelpWinsWherever) {
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"--port", "1", "--help"}}) {
    // The help option is the last argument in each list, so it names the failing case.
    SCOPED_TRACE(args.back());
    Result<Options> options = parseOptions(args);
    ASSERT_FALSE(options.ok());
    // Checks for the error object itself, as main does to choose between printing the usage and
    // failing.
    EXPECT_TRUE(options.error().is(errHelpRequested));
  }
}

TEST(ParseOptions, RejectsBadCommandLines) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The rows sit at the edges of the rules: 65536 and 864000001 are one above their limits, "80x"
  // and "1e3" begin with a valid number, and the certificate pair is tried with either half
  // lacking.
  const Case cases[] = {
      {{"--port"}, "--port requires a value"},
      {{"--port", "65536"}, "--port requires a number from 0 to 65535"},
      {{"--port", "-1"}, "--port requires a number from 0 to 65535"},
      {{"--port", "80x"}, "--port requires a number from 0 to 65535"},
      {{"--api-key", " "}, "--api-key requires a non-empty value"},
      {{"--base-path", "api"}, "--base-path must begin with /"},
      {{"--cert", "c.pem"}, "--cert and --key must be given together"},
      {{"--key", "k.pem"}, "--cert and --key must be given together"},
      {{"--bogus=1"}, "unknown option --bogus"},
      {{"--indent=yes"}, "--indent takes no value"},
      {{"--edge-cases", "--data", "dir"}, "--edge-cases and --data exclude each other"},
      {{"--fail-status", "500"}, "--fail-status requires 503 or 429"},
      {{"--fail-every", "-1"}, "--fail-every requires a number from 0 to 864000000"},
      {{"--hang-ms", "1e3"}, "--hang-ms requires a number from 0 to 864000000"},
      {{"--stage-ms", "864000001"}, "--stage-ms requires a number from 0 to 864000000"},
      {{"stray"}, "unexpected argument"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.args.front());
    Result<Options> options = parseOptions(row.args);
    ASSERT_FALSE(options.ok());
    // The whole message is compared, so a new wording in options.cc, or a new count limit, needs a
    // change here too.
    EXPECT_EQ(options.error().message(), row.message);
  }
}

class ResolveApiKey : public ::testing::Test {
 protected:
  std::string writeKeyFile(const std::string& content) {
    // The temporary stream closes at the end of the statement, so the content is on file before
    // resolveApiKey opens it. A second call replaces the earlier content.
    std::ofstream(keyFile_) << content;
    return keyFile_;
  }

  Getenv environment(const std::string& key) {
    // Any other name yields "", so a lookup of the wrong variable would end at the demo key and
    // fail the test. The key is captured by copy because the function outlives the argument.
    return [key](const std::string& name) { return name == apiKeyVariable ? key : ""; };
  }

  // Must stay above keyFile_, whose initialiser uses its path: members are initialised in the
  // order of declaration.
  pv::testing::TempDirectory temp_{"sandbox-key"};
  std::string keyFile_ = (temp_.path() / "key.txt").string();
};

// Starts with the option, file and environment all set and removes the strongest each time, so
// each step shows which source comes next.
TEST_F(ResolveApiKey, PrefersTheOptionThenTheFileThenTheEnvironmentThenTheDemoKey) {
  Options options;
  options.apiKey = "from-option";
  // The CRLF and the second line check that just "from-file" is taken, without the carriage
  // return.
  options.apiKeyFile = writeKeyFile("from-file\r\nsecond line\n");
  EXPECT_EQ(*resolveApiKey(options, environment("from-env")), "from-option");
  options.apiKey.clear();
  EXPECT_EQ(*resolveApiKey(options, environment("from-env")), "from-file");
  options.apiKeyFile.clear();
  EXPECT_EQ(*resolveApiKey(options, environment("from-env")), "from-env");
  EXPECT_EQ(*resolveApiKey(options, environment("")), demoApiKey);
}

TEST_F(ResolveApiKey, FailsOnAMissingOrEmptyKeyFile) {
  Options options;
  // Nothing creates this file, so opening it fails.
  options.apiKeyFile = keyFile_ + ".missing";
  Result<std::string> missing = resolveApiKey(options, environment(""));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "cannot read --key-file");

  // A first line of spaces is an error even though a key follows: the search does not go on to the
  // second line.
  options.apiKeyFile = writeKeyFile("  \nkey on the second line\n");
  Result<std::string> blank = resolveApiKey(options, environment(""));
  ASSERT_FALSE(blank.ok());
  EXPECT_EQ(blank.error().message(), "--key-file holds no key on its first line");
}

}  // namespace
}  // namespace pv::sandbox
