/*
 * Checks the catalog from three sides: the two compiled-in data sets, single records given to
 * Catalog::add, and directories read by loadCatalog. recordText and record build the smallest
 * record that passes checkRecord, so a test adds only the member it is about. ids reads a catalog
 * back in listing order, which lets one comparison check both content and sorting. The LoadCatalog
 * tests write real files into a temporary directory, because file selection and error prefixes
 * depend on paths.
 */
#include "catalog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "testing/temp_directory.h"

namespace pv::sandbox {
namespace {

std::vector<std::string> ids(const Catalog& catalog) {
  std::vector<std::string> out;
  for (const RawJson& record : catalog.records())
    out.push_back(record.find("recordingId")->textForm());
  return out;
}

// A record that passes the checks, with `extra` members after its id.
std::string recordText(const std::string& id, const std::string& extra = "") {
  // Both parameters are pasted in as they are: extra must end with a comma, as in
  // "createdAt":"2026-01-02", and id must need no JSON escaping. The id goes in twice because
  // progress has to repeat it.
  return R"({"recordingId":")" + id + R"(",)" + extra + R"("progress":{"recordingId":")" + id +
         R"(","state":"completed"},"result":null})";
}

RawJson record(const std::string& id, const std::string& extra = "") {
  return *parseRawJson(recordText(id, extra));
}

// The sets are compared whole, so a value missing from the data fails and so does a new one. Every
// built-in record must have both members, as the loop dereferences them unchecked.
TEST(BuiltinCatalog, CoversEveryDocumentedStatusAndSourceType) {
  Result<Catalog> catalog = catalogFromFiles(builtinDataFiles());
  ASSERT_TRUE(catalog.ok()) << catalog.error().message();
  std::set<std::string> statuses;
  std::set<std::string> sourceTypes;
  for (const RawJson& entry : catalog->records()) {
    statuses.emplace(entry.find("status")->textForm());
    sourceTypes.emplace(entry.find("sourceType")->textForm());
  }
  EXPECT_EQ(statuses, (std::set<std::string>{"completed", "failed", "processing", "success"}));
  EXPECT_EQ(sourceTypes, (std::set<std::string>{"direct", "realtime", "system_sample", "youtube"}));
}

TEST(BuiltinCatalog, HasAFailedRecordingThatExplainsItself) {
  Result<Catalog> catalog = catalogFromFiles(builtinDataFiles());
  ASSERT_TRUE(catalog.ok());
  const RawJson* failed = catalog->find("rec-interview-raw");
  ASSERT_NE(failed, nullptr);
  const RawJson& progress = *failed->find("progress");
  EXPECT_EQ(progress.find("errorCode")->textForm(), "AUDIO_DECODE_FAILED");
  EXPECT_EQ(progress.find("retryable")->textForm(), "true");
  EXPECT_TRUE(progress.find("errorMessage")->isString());
}

TEST(EdgeCaseCatalog, HoldsEnoughLightRecordsThatTheDefaultListPages) {
  Result<Catalog> catalog = catalogFromFiles(edgeCaseDataFiles());
  ASSERT_TRUE(catalog.ok()) << catalog.error().message();
  // A lower bound, so edge cases can be added without changing this test.
  EXPECT_GE(catalog->records().size(), 21u);
}

// Loads the same data compiled in and from disk. A file present on one side only changes the id
// list.
TEST(BuiltinCatalog, MatchesTheFilesOfTheDataDirectory) {
  Result<Catalog> builtin = catalogFromFiles(builtinDataFiles());
  Result<Catalog> loaded = loadCatalog(PV_SANDBOX_DATA_DIR);
  ASSERT_TRUE(builtin.ok());
  ASSERT_TRUE(loaded.ok()) << loaded.error().message();
  EXPECT_EQ(ids(*builtin), ids(*loaded));
}

// Added out of order, so each record has to find its own place. b and a share a date and come out
// by id although b went in first, and undated sorts as an empty date, behind all the others.
TEST(Catalog, ListsNewestFirstAndBreaksTiesById) {
  Catalog catalog;
  ASSERT_TRUE(catalog.add(record("b", R"("createdAt":"2026-01-02",)")).ok());
  ASSERT_TRUE(catalog.add(record("old", R"("createdAt":"2025-12-31",)")).ok());
  ASSERT_TRUE(catalog.add(record("new", R"("createdAt":"2026-02-01",)")).ok());
  ASSERT_TRUE(catalog.add(record("a", R"("createdAt":"2026-01-02",)")).ok());
  ASSERT_TRUE(catalog.add(record("undated")).ok());
  EXPECT_EQ(ids(catalog), (std::vector<std::string>{"new", "a", "b", "old", "undated"}));
  ASSERT_NE(catalog.find("a"), nullptr);
  EXPECT_EQ(catalog.find("A"), nullptr);
}

TEST(Catalog, RefusesRecordsItCannotServeNamingTheMember) {
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"[]", "a record must be a JSON object"},
      {"{}", "member recordingId must be a non-blank string"},
      {R"({"recordingId": 7})", "member recordingId must be a non-blank string"},
      {R"({"recordingId": " \u3000"})", "member recordingId must be a non-blank string"},
      {R"({"recordingId": "r", "result": null})", "member progress must be an object"},
      {R"({"recordingId": "r", "progress": null, "result": null})",
       "member progress must be an object"},
      {R"({"recordingId": "r", "progress": {"state": "completed"}, "result": null})",
       "member progress.recordingId must be the record's recordingId"},
      {R"({"recordingId": "r", "progress": {"recordingId": "R", "state": "x"}, "result": null})",
       "member progress.recordingId must be the record's recordingId"},
      {R"({"recordingId": "r", "progress": {"recordingId": "r"}, "result": null})",
       "member progress.state must be a non-blank string"},
      {R"({"recordingId": "r", "progress": {"recordingId": "r", "state": "\t"}, "result": {}})",
       "member progress.state must be a non-blank string"},
      {R"({"recordingId": "r", "progress": {"recordingId": "r", "state": "done"}})",
       "member result must be present, and an object or null"},
      {R"({"recordingId": "r", "progress": {"recordingId": "r", "state": "done"}, "result": []})",
       "member result must be present, and an object or null"},
      {recordText("taken"), "recordingId taken occurs twice"},
  };
  Catalog catalog;
  ASSERT_TRUE(catalog.add(record("taken")).ok());
  for (const Case& row : cases) {
    SCOPED_TRACE(row.text);
    Status added = catalog.add(*parseRawJson(row.text));
    ASSERT_FALSE(added.ok());
    EXPECT_EQ(added.error().message(), row.message);
  }
  // A refused record must leave no trace: only the one added before the loop remains.
  EXPECT_EQ(catalog.records().size(), 1u);
}

// gtest builds a new fixture for each test, so files written by one do not reach the next.
class LoadCatalog : public ::testing::Test {
 protected:
  // The stream is a temporary, closed at the end of the statement, so the text is on disk before
  // loadCatalog reads it. Writing to an existing name replaces the file.
  void write(const std::string& name, const std::string& text) {
    std::ofstream(directory_ / name) << text;
  }

  pv::testing::TempDirectory temp_{"sandbox-data"};
  // Refers into temp_, which must therefore be declared first.
  const std::filesystem::path& directory_ = temp_.path();
};

TEST_F(LoadCatalog, ReadsOnlyJsonFiles) {
  write("one.json", recordText("one", R"("title": "One",)"));
  write("two.json", recordText("two"));
  // Not JSON, so the load would fail if the extension were not checked.
  write("notes.txt", "not a record");
  Result<Catalog> catalog = loadCatalog(directory_.string());
  ASSERT_TRUE(catalog.ok()) << catalog.error().message();
  EXPECT_EQ(ids(*catalog), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(catalog->find("one")->find("title")->textForm(), "One");
}

TEST_F(LoadCatalog, NamesTheFileThatFailsAndWhy) {
  struct Case {
    std::string text;
    std::string why;
  };
  // One text fails in the parser and the other in checkRecord; both messages must get the same
  // path prefix.
  const Case cases[] = {
      {R"({"recordingId": )", "unexpected end of text at line 1"},
      {"{\"recordingId\": \"bad\",\n \"progress\": {}, \"result\": null}",
       "member progress.recordingId must be the record's recordingId"},
  };
  // A good file beside the broken one does not rescue the load: the result is an error, not a
  // partial catalog.
  write("good.json", recordText("good"));
  for (const Case& row : cases) {
    SCOPED_TRACE(row.text);
    write("broken.json", row.text);
    Result<Catalog> catalog = loadCatalog(directory_.string());
    ASSERT_FALSE(catalog.ok());
    EXPECT_EQ(catalog.error().message(), (directory_ / "broken.json").string() + ": " + row.why);
  }
}

// A missing directory is an error, so a mistyped path is not taken for an empty data set.
TEST_F(LoadCatalog, FailsOnAMissingDirectory) {
  Result<Catalog> catalog = loadCatalog((directory_ / "missing").string());
  ASSERT_FALSE(catalog.ok());
  EXPECT_EQ(catalog.error().message(),
            "cannot read the data directory " + (directory_ / "missing").string());
}

}  // namespace
}  // namespace pv::sandbox
