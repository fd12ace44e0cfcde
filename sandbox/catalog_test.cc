#include "catalog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "json/reader.h"
#include "testing/temp_directory.h"

namespace pv::sandbox {
namespace {

std::vector<std::string> ids(const Catalog& catalog) {
  std::vector<std::string> out;
  for (const JsonValue& record : catalog.records()) {
    out.emplace_back(record.asObject().get("recordingId").asString());
  }
  return out;
}

JsonValue record(const std::string& text) {
  return *parseJson(text);
}

TEST(BuiltinCatalog, CoversEveryDocumentedStatusAndSourceType) {
  Result<Catalog> catalog = catalogFromFiles(builtinDataFiles());
  ASSERT_TRUE(catalog.ok()) << catalog.error().message();
  std::set<std::string> statuses;
  std::set<std::string> sourceTypes;
  for (const JsonValue& entry : catalog->records()) {
    statuses.emplace(entry.asObject().get("status").asString());
    sourceTypes.emplace(entry.asObject().get("sourceType").asString());
  }
  EXPECT_EQ(statuses, (std::set<std::string>{"completed", "failed", "processing", "success"}));
  EXPECT_EQ(sourceTypes, (std::set<std::string>{"direct", "realtime", "system_sample", "youtube"}));
}

TEST(BuiltinCatalog, HasAFailedRecordingThatExplainsItself) {
  Result<Catalog> catalog = catalogFromFiles(builtinDataFiles());
  ASSERT_TRUE(catalog.ok());
  const JsonObject* failed = catalog->find("rec-interview-raw");
  ASSERT_NE(failed, nullptr);
  const JsonObject& progress = failed->get("progress").asObject();
  EXPECT_EQ(progress.get("errorCode").asString(), "AUDIO_DECODE_FAILED");
  EXPECT_TRUE(progress.get("retryable").asBool());
  EXPECT_TRUE(progress.get("errorMessage").isString());
}

TEST(BuiltinCatalog, MatchesTheFilesOfTheDataDirectory) {
  Result<Catalog> builtin = catalogFromFiles(builtinDataFiles());
  Result<Catalog> loaded = loadCatalog(PV_SANDBOX_DATA_DIR);
  ASSERT_TRUE(builtin.ok());
  ASSERT_TRUE(loaded.ok()) << loaded.error().message();
  EXPECT_EQ(ids(*builtin), ids(*loaded));
}

TEST(Catalog, ListsNewestFirstAndBreaksTiesById) {
  Catalog catalog;
  ASSERT_TRUE(catalog.add(record(R"({"recordingId":"b","createdAt":"2026-01-02"})")).ok());
  ASSERT_TRUE(catalog.add(record(R"({"recordingId":"old","createdAt":"2025-12-31"})")).ok());
  ASSERT_TRUE(catalog.add(record(R"({"recordingId":"new","createdAt":"2026-02-01"})")).ok());
  ASSERT_TRUE(catalog.add(record(R"({"recordingId":"a","createdAt":"2026-01-02"})")).ok());
  ASSERT_TRUE(catalog.add(record(R"({"recordingId":"undated"})")).ok());
  EXPECT_EQ(ids(catalog), (std::vector<std::string>{"new", "a", "b", "old", "undated"}));
  ASSERT_NE(catalog.find("a"), nullptr);
  EXPECT_EQ(catalog.find("A"), nullptr);
}

TEST(Catalog, RefusesRecordsItCannotServe) {
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"[]", "a record must be a JSON object"},
      {"{}", "a record needs a non-empty recordingId string"},
      {R"({"recordingId": 7})", "a record needs a non-empty recordingId string"},
      {R"({"recordingId": ""})", "a record needs a non-empty recordingId string"},
      {R"({"recordingId": "taken"})", "recordingId taken occurs twice"},
  };
  Catalog catalog;
  ASSERT_TRUE(catalog.add(record(R"({"recordingId":"taken"})")).ok());
  for (const Case& row : cases) {
    SCOPED_TRACE(row.text);
    Status added = catalog.add(record(row.text));
    ASSERT_FALSE(added.ok());
    EXPECT_EQ(added.error().message(), row.message);
  }
  EXPECT_EQ(catalog.records().size(), 1u);
}

class LoadCatalog : public ::testing::Test {
 protected:
  void write(const std::string& name, const std::string& text) {
    std::ofstream(directory_ / name) << text;
  }

  pv::testing::TempDirectory temp_{"sandbox-data"};
  const std::filesystem::path& directory_ = temp_.path();
};

TEST_F(LoadCatalog, ReadsOnlyJsonFiles) {
  write("one.json", R"({"recordingId": "one", "title": "One"})");
  write("two.json", R"({"recordingId": "two"})");
  write("notes.txt", "not a record");
  Result<Catalog> catalog = loadCatalog(directory_.string());
  ASSERT_TRUE(catalog.ok()) << catalog.error().message();
  EXPECT_EQ(ids(*catalog), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(catalog->find("one")->get("title").asString(), "One");
}

TEST_F(LoadCatalog, NamesTheFileThatFails) {
  write("good.json", R"({"recordingId": "good"})");
  write("broken.json", R"({"recordingId": )");
  Result<Catalog> catalog = loadCatalog(directory_.string());
  ASSERT_FALSE(catalog.ok());
  EXPECT_EQ(catalog.error().message().rfind((directory_ / "broken.json").string() + ": ", 0), 0u)
      << catalog.error().message();
}

TEST_F(LoadCatalog, FailsOnAMissingDirectory) {
  Result<Catalog> catalog = loadCatalog((directory_ / "missing").string());
  ASSERT_FALSE(catalog.ok());
  EXPECT_EQ(catalog.error().message(),
            "cannot read the data directory " + (directory_ / "missing").string());
}

}  // namespace
}  // namespace pv::sandbox
