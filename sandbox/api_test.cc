/*
 * Exercises Api by calling handle directly, with no socket or server, and checks the status,
 * headers, hold time and JSON envelope of the Answer it gets back. The helpers build a service,
 * send it a request and parse the body, so a test body mostly states a target and what must come
 * out. Every test makes its own Api, because request counting and the cache of generated bodies
 * live in the instance and would carry over. Most tests run over the built-in data files, so the
 * ids, order and counts expected here must change along with those files. Refusals come in two
 * kinds, which the tests keep apart: an HTTP error status, or a 200 whose envelope has a code
 * other than "OK".
 */
#include "api.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "json/reader.h"

namespace pv::sandbox {
namespace {

constexpr const char* key = "test-key";
// Has to stay "Bearer " followed by the value of key, since settings() configures the service with
// key and get() sends this header.
constexpr const char* auth = "Bearer test-key";
constexpr const char* recordings = "/pardenvale/open/v1/recordings";

// Leaves all other settings at their defaults: compact layout, no latency and no periodic
// failures. Tests that need those set them on the returned copy.
ApiSettings settings(const std::string& basePath = "") {
  ApiSettings made;
  made.apiKey = key;
  made.basePath = basePath;
  return made;
}

// Api holds an atomic and so can be neither copied nor moved; returning it as a temporary builds
// it in the caller's variable. The catalog result is dereferenced without a check, so the built-in
// files must load for these tests to mean anything.
Api builtinApi(const std::string& basePath = "") {
  return Api(*catalogFromFiles(builtinDataFiles()), settings(basePath));
}

// The decoded body of `response`; one that does not decode fails the test
// and gives a document whose root is null.
JsonDocument envelope(const Answer& response) {
  Result<JsonDocument> document = parseJson(response.body->text());
  // EXPECT and not ASSERT, because ASSERT returns without a value and this function has one to
  // return.
  EXPECT_TRUE(document.ok());
  return document.ok() ? std::move(document).value() : JsonDocument();
}

// The root object of `document`; empty when the root is no object.
JsonObject objectOf(const JsonDocument& document) {
  JsonValue root = document.root();
  return root.isObject() ? root.asObject() : JsonObject();
}

// The envelope's code.
std::string codeOf(const Answer& response) {
  JsonDocument body = envelope(response);
  // Copied into a std::string, so that the code outlives the document, which is destroyed on
  // return.
  return std::string(objectOf(body).get("code").asString());
}

Answer get(Api& api, const std::string& target) {
  // The members are filled by position and are all strings, so reordering them in ApiRequest would
  // still compile but send the values in the wrong places.
  return api.handle({"GET", target, auth, "127.0.0.1:8787", "http"});
}

// Keeps the order of the list, so comparing the result with an expected vector checks the sorting
// as well as the selection.
std::vector<std::string> listedIds(JsonObject data) {
  std::vector<std::string> ids;
  for (JsonValue entry : data.get("list").asArray()) {
    ids.emplace_back(entry.asObject().get("recordingId").asString());
  }
  return ids;
}

// The last spelling also has two spaces before the key, so more than one space after the scheme is
// accepted.
TEST(Api, TakesTheBearerSchemeInAnyLetterCase) {
  Api api = builtinApi();
  for (const char* authorization :
       {"Bearer test-key", "bearer test-key", "BEARER test-key", "bEaReR  test-key"}) {
    SCOPED_TRACE(authorization);
    EXPECT_EQ(api.handle({"GET", recordings, authorization, "127.0.0.1:8787", "http"}).status, 200);
  }
}

// Only the scheme is lenient. The key must match exactly, so a trailing space makes it wrong, and
// the separator must be a space: neither a tab nor nothing at all will do.
TEST(Api, RefusesAMissingOrWrongKeyWithUnauthorized) {
  Api api = builtinApi();
  for (const char* authorization : {"", "Bearer wrong", "Basic test-key", "test-key",
                                    "Bearer test-key ", "Bearertest-key", "Bearer\ttest-key"}) {
    SCOPED_TRACE(authorization);
    Answer response = api.handle({"GET", recordings, authorization, "127.0.0.1:8787", "http"});
    EXPECT_EQ(response.status, 401);
    EXPECT_EQ(codeOf(response), "UNAUTHORIZED");
    // The configured key must not leak into the refusal, not even when the request itself
    // contained it.
    EXPECT_EQ(response.body->text().find(key), std::string::npos);
  }
}

TEST(Api, AnswersOnlyItsEndpointsAndOnlyToReads) {
  Api api = builtinApi("/api");
  // An unknown method is refused before anything else, a malformed escape
  // before the key is looked at, an unknown path before its method.
  struct Case {
    std::string method;
    std::string target;
    int status;
  };
  // With a base path set, the same path without it is unknown. A trailing slash or an extra
  // segment is a 404 too, not a lenient match. An escape is malformed when its digits are not hex
  // (%zz) or cut short (%2, %C), and that gives 400 even in a parameter such as x.
  const Case cases[] = {
      {"GET", "/api/pardenvale/open/v1/recordings", 200},
      {"HEAD", "/api/pardenvale/open/v1/recordings", 200},
      {"GET", "/api/pardenvale/open/v1/recordings/rec-7/status?ignored=1", 200},
      {"GET", "/pardenvale/open/v1/recordings", 404},
      {"GET", "/api/pardenvale/open/v1/recordingsx", 404},
      {"GET", "/api/pardenvale/open/v1/recordings/", 404},
      {"GET", "/api/pardenvale/open/v1/recordings/rec-7/", 404},
      {"GET", "/api/pardenvale/open/v1/recordings/rec-7/words", 404},
      {"GET", "/api/pardenvale/open/v1/recordings/%zz", 400},
      {"GET", "/api/pardenvale/open/v1/recordings/rec-7%2", 400},
      {"GET", "/api/pardenvale/open/v1/recordings?status=%zz", 400},
      {"GET", "/api/pardenvale/open/v1/recordings?page=1&x=%C", 400},
      {"POST", "/api/pardenvale/open/v1/recordings", 405},
      {"DELETE", "/api/pardenvale/open/v1/recordings/rec-7", 405},
      {"POST", "/api/elsewhere", 404},
      {"OPTIONS", "/api/pardenvale/open/v1/recordingsx", 404},
      {"BREW", "/api/pardenvale/open/v1/recordings", 501},
      {"PRI", "/api/elsewhere", 501},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.method + " " + row.target);
    Answer response = api.handle({row.method, row.target, auth, "127.0.0.1:8787", "http"});
    EXPECT_EQ(response.status, row.status);
    if (row.status == 405 || row.status == 501) {
      // The whole header list is compared, so Allow must be the only header handle sets on these
      // answers.
      EXPECT_EQ(response.headers,
                (std::vector<std::pair<std::string, std::string>>{{"Allow", "GET, HEAD"}}));
    }
    // This parses the body for the HEAD row as well, so handle must return a full envelope for
    // HEAD.
    std::string code = codeOf(response);
    if (row.status == 200) {
      EXPECT_EQ(code, "OK");
    } else {
      EXPECT_FALSE(code.empty());
      EXPECT_NE(code, "OK");
    }
  }
}

// Eight recordings in pages of three make pages of 3, 3 and 2, so page 3 holds the last two and
// hasMore turns false there.
TEST(Api, ListsNewestFirstInPages) {
  Api api = builtinApi();
  JsonDocument firstDocument = envelope(get(api, std::string(recordings) + "?page=1&pageSize=3"));
  JsonObject first = objectOf(firstDocument);
  EXPECT_EQ(first.get("code").asString(), "OK");
  JsonObject data = first.get("data").asObject();
  EXPECT_EQ(listedIds(data),
            (std::vector<std::string>{"rec-standup-live", "rec-webinar-yt", "rec-interview-raw"}));
  EXPECT_TRUE(data.get("hasMore").asBool());
  EXPECT_EQ(data.get("page").numberText(), "1");
  EXPECT_EQ(data.get("pageSize").numberText(), "3");
  EXPECT_EQ(data.get("total").numberText(), "8");

  JsonDocument lastDocument = envelope(get(api, std::string(recordings) + "?page=3&pageSize=3"));
  JsonObject last = objectOf(lastDocument);
  EXPECT_EQ(listedIds(last.get("data").asObject()),
            (std::vector<std::string>{"rec-7", "rec-welcome-sample"}));
  EXPECT_FALSE(last.get("data").asObject().get("hasMore").asBool());

  // A page number too large for 32 bits is still valid: it lies past the end and gives an empty
  // list, not an error or a wrapped offset.
  JsonDocument beyondDocument =
      envelope(get(api, std::string(recordings) + "?page=99999999999999&pageSize=100"));
  JsonObject beyond = objectOf(beyondDocument);
  EXPECT_TRUE(beyond.get("data").asObject().get("list").asArray().empty());
  EXPECT_FALSE(beyond.get("data").asObject().get("hasMore").asBool());
}

// The two filters together leave just rec-7, whose entry is then compared with its known values.
// The large parts of the record, such as progress and transcript, must stay out of the list.
TEST(Api, ListEntriesCarryTheSummaryFieldsAndATodoCount) {
  Api api = builtinApi();
  JsonDocument bodyDocument =
      envelope(get(api, std::string(recordings) + "?sourceType=direct&status=completed"));
  JsonObject body = objectOf(bodyDocument);
  JsonArray list = body.get("data").asObject().get("list").asArray();
  // ASSERT stops the test here, since list[0] below needs an entry.
  ASSERT_EQ(list.size(), 1u);
  JsonObject entry = list[0].asObject();
  EXPECT_EQ(entry.get("recordingId").asString(), "rec-7");
  EXPECT_EQ(entry.get("title").asString(), "Weekly sync");
  EXPECT_EQ(entry.get("durationMs").numberText(), "1834000");
  EXPECT_EQ(entry.get("todoCount").numberText(), "2");
  EXPECT_FALSE(entry.contains("progress"));
  EXPECT_FALSE(entry.contains("transcript"));
}

// Filters combine, so an entry must match both. The last row uses valid values that no recording
// has together, which gives an empty list and not a rejection.
TEST(Api, FiltersByStatusAndSourceType) {
  Api api = builtinApi();
  struct Case {
    std::string query;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {"status=failed", {"rec-interview-raw", "rec-conference-talk"}},
      {"status=processing&sourceType=youtube", {"rec-webinar-yt"}},
      {"sourceType=system_sample", {"rec-welcome-sample"}},
      {"sourceType=realtime&status=completed", {}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.query);
    JsonDocument bodyDocument = envelope(get(api, std::string(recordings) + "?" + row.query));
    JsonObject body = objectOf(bodyDocument);
    EXPECT_EQ(listedIds(body.get("data").asObject()), row.ids);
  }
}

// Page sizes run from 1 to 100, so 0 and 101 sit just outside. Filter values are case-sensitive:
// "Failed" is refused although "failed" is a valid status.
TEST(Api, RejectsBadListParametersWithACodeInsideA200) {
  Api api = builtinApi();
  for (const char* query : {"page=0", "page=-1", "page=x", "pageSize=101", "pageSize=0",
                            "status=done", "status=Failed", "sourceType=upload"}) {
    SCOPED_TRACE(query);
    Answer response = get(api, std::string(recordings) + "?" + query);
    EXPECT_EQ(response.status, 200);
    JsonDocument bodyDocument = envelope(response);
    JsonObject body = objectOf(bodyDocument);
    EXPECT_EQ(body.get("code").asString(), "INVALID_ARGUMENT");
    EXPECT_FALSE(body.contains("data"));
  }
}

// The progress document is itself the data, so state and errorCode sit directly under it and not
// under a progress member.
TEST(Api, StatusIsTheProgressDocument) {
  Api api = builtinApi();
  JsonDocument bodyDocument =
      envelope(get(api, std::string(recordings) + "/rec-interview-raw/status"));
  JsonObject body = objectOf(bodyDocument);
  EXPECT_EQ(body.get("code").asString(), "OK");
  JsonObject data = body.get("data").asObject();
  EXPECT_EQ(data.get("recordingId").asString(), "rec-interview-raw");
  EXPECT_EQ(data.get("state").asString(), "failed");
  EXPECT_EQ(data.get("errorCode").asString(), "AUDIO_DECODE_FAILED");
}

// Ids are case-sensitive, and a special prefix is not enough: gen-0m, fault-nope and
// timed-successful match nothing that can be served and are reported like any other unknown id.
TEST(Api, UnknownRecordingsAreRejectedInsideA200) {
  Api api = builtinApi();
  for (const char* path :
       {"/nope", "/nope/status", "/REC-7", "/gen-0m", "/fault-nope", "/timed-successful/status"}) {
    SCOPED_TRACE(path);
    Answer response = get(api, std::string(recordings) + path);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(codeOf(response), "NOT_FOUND");
  }
}

// The escaped slash must be decoded after the path is split, or the id would fall apart into two
// segments. A plus sign stays a plus and does not become a space. The record spells ü once
// literally and once as an escape, and add must treat the two as the same id.
TEST(Api, DecodesTheRecordingIdSegment) {
  Catalog catalog;
  ASSERT_TRUE(catalog
                  .add(*parseRawJson(R"({"recordingId": "a/b c+ü", "progress":
                      {"recordingId": "a/b c+\u00fc", "state": "completed"}, "result": null})"))
                  .ok());
  Api api(std::move(catalog), settings());
  JsonDocument bodyDocument = envelope(get(api, std::string(recordings) + "/a%2Fb%20c+%C3%BC"));
  JsonObject body = objectOf(bodyDocument);
  EXPECT_EQ(body.get("code").asString(), "OK");
  EXPECT_EQ(body.get("data").asObject().get("recordingId").asString(), "a/b c+ü");
}

// The record is picked to show any rewriting: a repeated member z, the number texts 1.50 and -0,
// and characters that some writers escape. All must come out as they went in. Only the indented
// layout ends with a newline.
TEST(Api, ServesRecordsCompactInTheirOwnOrderOrIndentedOnRequest) {
  const char* record = R"({"recordingId": "r", "z": "<&>", "a": 1.50, "z": -0,
      "progress": {"state": "completed", "recordingId": "r"}, "result": null})";
  struct Case {
    Layout layout;
    std::string body;
  };
  const Case cases[] = {
      {Layout::Compact,
       R"({"code":"OK","message":"success","data":{"recordingId":"r","z":"<&>","a":1.50,)"
       R"("z":-0,"progress":{"state":"completed","recordingId":"r"},"result":null}})"},
      {Layout::Indented,
       "{\n  \"code\": \"OK\",\n  \"message\": \"success\",\n  \"data\": {\n"
       "    \"recordingId\": \"r\",\n    \"z\": \"<&>\",\n    \"a\": 1.50,\n"
       "    \"z\": -0,\n    \"progress\": {\n      \"state\": \"completed\",\n"
       "      \"recordingId\": \"r\"\n    },\n    \"result\": null\n  }\n}\n"},
  };
  for (const Case& row : cases) {
    ApiSettings chosen = settings();
    chosen.layout = row.layout;
    Catalog copy;
    ASSERT_TRUE(copy.add(*parseRawJson(record)).ok());
    Api api(std::move(copy), chosen);
    EXPECT_EQ(get(api, std::string(recordings) + "/r").body->text(), row.body);
  }
}

TEST(Api, FailsEveryNthRequestWhenAsked) {
  for (int status : {503, 429}) {
    SCOPED_TRACE(status);
    ApiSettings flaky = settings();
    flaky.failEvery = 3;
    flaky.failStatus = status;
    // A fresh service for each status starts the count again, so with failEvery at 3 the third and
    // sixth of the seven requests fail in both rounds.
    Api api(*catalogFromFiles(builtinDataFiles()), flaky);
    std::vector<int> seen;
    for (int i = 0; i < 7; ++i) {
      Answer answer = get(api, std::string(recordings) + "/rec-7/status");
      seen.push_back(answer.status);
      if (answer.status != 200) {
        EXPECT_EQ(answer.headers,
                  (std::vector<std::pair<std::string, std::string>>{{"Retry-After", "1"}}));
      }
    }
    EXPECT_EQ(seen, (std::vector<int>{200, 200, status, 200, 200, status, 200}));
  }
}

// The delay is only recorded in the answer's hold, so the test does not wait for it. The second
// request has no key, which shows that refusals are delayed too.
TEST(Api, AddsTheLatencyToEveryAnswer) {
  ApiSettings slow = settings();
  slow.latency = std::chrono::milliseconds(250);
  Api api(*catalogFromFiles(builtinDataFiles()), slow);
  EXPECT_EQ(get(api, std::string(recordings)).hold, std::chrono::milliseconds(250));
  EXPECT_EQ(api.handle({"GET", recordings, "", "127.0.0.1:8787", "http"}).hold,
            std::chrono::milliseconds(250));
}

TEST(Api, DetailCarriesWordsOnlyWhenAskedFor) {
  Api api = builtinApi();
  struct Case {
    std::string query;
    bool words;
  };
  const Case cases[] = {{"", false}, {"?includeWords=false", false}, {"?includeWords=true", true}};
  for (const Case& row : cases) {
    SCOPED_TRACE(row.query);
    JsonDocument bodyDocument =
        envelope(get(api, std::string(recordings) + "/rec-budget-q3" + row.query));
    JsonObject body = objectOf(bodyDocument);
    ASSERT_EQ(body.get("code").asString(), "OK");
    JsonObject data = body.get("data").asObject();
    EXPECT_TRUE(data.get("result").isObject());
    JsonArray segments = data.get("transcript").asObject().get("segments").asArray();
    // Without this check an empty segment list would skip the loop below and the test would pass
    // without looking at any words.
    ASSERT_EQ(segments.size(), 3u);
    for (JsonValue segment : segments) {
      EXPECT_TRUE(segment.asObject().contains("content"));
      EXPECT_EQ(segment.asObject().contains("words"), row.words);
    }
  }
  // Leaving the words out never changes the record itself.
  JsonDocument againDocument =
      envelope(get(api, std::string(recordings) + "/rec-budget-q3?includeWords=true"));
  JsonObject again = objectOf(againDocument);
  EXPECT_TRUE(again.get("data")
                  .asObject()
                  .get("transcript")
                  .asObject()
                  .get("segments")
                  .asArray()[0]
                  .asObject()
                  .contains("words"));

  // An unrecognised value is rejected and not quietly taken as false.
  Answer invalid = get(api, std::string(recordings) + "/rec-7?includeWords=yes");
  EXPECT_EQ(codeOf(invalid), "INVALID_ARGUMENT");
}

TEST(Api, GeneratedRecordsAreMadeOnceAndShared) {
  Api api = builtinApi();
  std::string target = std::string(recordings) + "/gen-3m?includeWords=true";
  Answer first = get(api, target);
  Answer second = get(api, target);
  // Body has no equality operator, so this compares pointers: both answers must share one object,
  // which also shares its gzip form.
  EXPECT_EQ(first.body, second.body);
  JsonDocument bodyDocument = envelope(first);
  JsonObject body = objectOf(bodyDocument);
  EXPECT_EQ(body.get("code").asString(), "OK");
  EXPECT_EQ(body.get("data").asObject().get("recordingId").asString(), "gen-3m");

  Answer withoutWords = get(api, std::string(recordings) + "/gen-3m");
  // The variants with and without words need separate cache entries; one key for both would serve
  // whichever was made first.
  EXPECT_NE(withoutWords.body, first.body);
  EXPECT_EQ(withoutWords.body->text().find("\"words\""), std::string::npos);
  EXPECT_NE(first.body->text().find("\"words\""), std::string::npos);

  JsonDocument statusDocument = envelope(get(api, std::string(recordings) + "/gen-3m/status"));
  JsonObject status = objectOf(statusDocument);
  EXPECT_EQ(status.get("data").asObject().get("recordingId").asString(), "gen-3m");
}

}  // namespace
}  // namespace pv::sandbox
