// A server that knows the API key (it receives it) and echoes it back in every
// place it can, through every command in both output modes: no form of the
// key may reach standard output or error, and no server of another origin may
// ever receive it.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/run.h"
#include "core/getenv.h"
#include "core/io.h"
#include "output/detail_sections.h"
#include "support.h"
#include "testing/fake_environment.h"
#include "testing/raw_server.h"
#include "testing/suite_start.h"

namespace pv::hostile {
namespace {

using testing::RawConnection;
using testing::RawRequest;
using testing::RawServer;

// A key with its form-escaped and path-segment-escaped forms, written out.
struct Key {
  std::string name;
  std::string key;
  std::string form;
  std::string path;
  std::array<std::string, 3> forms() const { return {key, form, path}; }
};

const std::vector<Key>& keys() {
  static const std::vector<Key> all = {
      {"plain", "pk_live_4f9Zq2", "pk_live_4f9Zq2", "pk_live_4f9Zq2"},
      {"with a space", "sk test 7Hq", "sk+test+7Hq", "sk%20test%207Hq"},
      {"with slash and plus", "ab/cd+ef", "ab%2Fcd%2Bef", "ab%2Fcd+ef"},
      {"digits only", "20250117", "20250117", "20250117"},
      {"non-ASCII", "cl\xC3\xA9-\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87-\xF0\x9F\x94\x91",
       "cl%C3%A9-%D0%BA%D0%BB%D1%8E%D1%87-%F0%9F%94%91",
       "cl%C3%A9-%D0%BA%D0%BB%D1%8E%D1%87-%F0%9F%94%91"},
  };
  return all;
}

const Key* keyFromAuthorization(const std::string& authorization) {
  for (const Key& key : keys()) {
    if (authorization == "Bearer " + key.key) return &key;
  }
  return nullptr;
}

// Whether `text` shows any form of `key`.
bool showsKey(const Key& key, std::string_view text) {
  for (const std::string& form : key.forms()) {
    if (text.find(form) != std::string_view::npos) return true;
  }
  return false;
}

// `text` as a JSON string literal: escaped as little as JSON allows, or with
// every character as a \u escape (UTF-16 surrogate pairs above U+FFFF).
std::string jsonString(std::string_view text, bool escapeAll) {
  std::string out = "\"";
  auto escape = [&out](std::uint32_t unit) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "\\u%04x", unit);
    out += hex;
  };
  for (std::size_t i = 0; i < text.size();) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (!escapeAll && byte >= 0x20 && byte != '"' && byte != '\\') {
      out += text[i++];
      continue;
    }
    std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    std::uint32_t code = length == 1 ? byte : byte & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (text[i + k] & 0x3F);
    i += length;
    if (code < 0x10000) {
      escape(code);
    } else {
      escape(0xD800 + ((code - 0x10000) >> 10));
      escape(0xDC00 + ((code - 0x10000) & 0x3FF));
    }
  }
  return out + "\"";
}

// Hands out JSON values that carry the key, each time in another way.
class Leaks {
 public:
  explicit Leaks(const Key& key) : key_(key) {}

  // A JSON string holding some form of the key, alone or among other text.
  std::string text() {
    const std::string variants[] = {
        key_.key,  "before " + key_.key + " after", key_.key + key_.key,
        key_.form, "(" + key_.path + ")",           "line\n" + key_.form + "\n" + key_.path};
    std::size_t turn = turn_++;
    return jsonString(variants[turn % std::size(variants)], turn % 4 == 3);
  }

  // A JSON number that holds the key when the key is a number itself.
  std::string number() {
    if (key_.key.find_first_not_of("0123456789") != std::string::npos) return "17";
    const std::string variants[] = {key_.key, "1" + key_.key + "9", key_.key + ".5",
                                    "-" + key_.key + "e3"};
    return variants[turn_++ % std::size(variants)];
  }

  // Members named by each form of the key, as text to put inside an object.
  std::string namedMembers() {
    std::string members;
    for (const std::string& form : key_.forms()) {
      members += "," + jsonString(form, false) + ":" + text();
    }
    return members;
  }

 private:
  const Key& key_;
  std::size_t turn_ = 0;
};

std::string progress(Leaks& leak, std::string_view recordingId) {
  return R"({"recordingId":")" + std::string(recordingId) + R"(","recordingStatus":)" +
         leak.text() + R"(,"state":)" + leak.text() + R"(,"status":)" + leak.text() +
         R"(,"stage":)" + leak.text() + R"(,"stageDisplayName":)" + leak.text() +
         R"(,"stageProgress":)" + leak.number() + R"(,"overallProgress":)" + leak.number() +
         R"(,"estimatedRemainingSeconds":)" + leak.number() + R"(,"automaticAttempt":)" +
         leak.number() + R"(,"errorCode":)" + leak.text() + R"(,"errorMessage":)" + leak.text() +
         R"(,"retryable":true,"retryAvailableUntil":)" + leak.text() + R"(,"updatedAt":)" +
         leak.text() + leak.namedMembers() + "}";
}

std::string listItem(Leaks& leak) {
  return R"({"recordingId":)" + leak.text() + R"(,"title":)" + leak.text() + R"(,"status":)" +
         leak.text() + R"(,"sourceType":)" + leak.text() + R"(,"createdAt":)" + leak.text() +
         R"(,"updatedAt":)" + leak.text() + R"(,"durationMs":)" + leak.number() +
         R"(,"todoCount":)" + leak.number() + leak.namedMembers() + "}";
}

std::string listDocument(Leaks& leak) {
  return R"({"list":[)" + listItem(leak) + "," + listItem(leak) + R"(],"page":)" + leak.number() +
         R"(,"pageSize":)" + leak.number() + R"(,"hasMore":)" + leak.text() + leak.namedMembers() +
         "}";
}

std::string timedItems(Leaks& leak, std::string_view time, std::string_view label,
                       std::string_view text) {
  auto item = [&] {
    return "{\"" + std::string(time) + "\":" + leak.number() + ",\"" + std::string(label) +
           "\":" + leak.text() + ",\"" + std::string(text) + "\":" + leak.text() +
           leak.namedMembers() + "}";
  };
  return "[" + item() + "," + item() + "]";
}

std::string todoItems(Leaks& leak) {
  return R"([{"done":true,"title":)" + leak.text() + R"(,"assigneeId":"a1","description":)" +
         leak.text() + R"(},{"done":false,"title":)" + leak.text() + R"(,"assigneeId":)" +
         leak.text() + leak.namedMembers() + "}]";
}

std::string detailDocument(Leaks& leak, std::string_view recordingId) {
  std::string segment = R"({"startMs":)" + leak.number() + R"(,"speakerName":)" + leak.text() +
                        R"(,"content":)" + leak.text() + R"(,"translatedContent":)" + leak.text() +
                        R"(,"words":)" + timedItems(leak, "startMs", "speakerName", "text") + "}";
  return R"({"recordingId":")" + std::string(recordingId) + R"(","title":)" + leak.text() +
         R"(,"status":)" + leak.text() + R"(,"sourceType":)" + leak.text() +
         R"(,"originalFilename":)" + leak.text() + R"(,"createdAt":)" + leak.text() +
         R"(,"updatedAt":)" + leak.text() + R"(,"durationMs":)" + leak.number() +
         R"(,"transcriptLanguage":)" + leak.text() + R"(,"progress":)" +
         progress(leak, recordingId) + R"(,"result":{"summary":)" + leak.text() +
         R"(,"translatedSummary":)" + leak.text() + R"(,"outline":)" +
         timedItems(leak, "start", "theme", "overview") + R"(,"translatedOutline":)" +
         timedItems(leak, "start", "theme", "overview") + leak.namedMembers() + R"(},"todo":)" +
         todoItems(leak) + R"(,"todoAssignees":[{"assigneeId":"a1","name":)" + leak.text() +
         R"(},{"assigneeId":)" + leak.text() + R"(,"name":)" + leak.text() +
         R"(}],"todoRevision":)" + leak.number() + R"(,"translatedTodo":)" + todoItems(leak) +
         R"(,"transcript":{"segments":[)" + segment + "," + segment + "]" + leak.namedMembers() +
         "}" + leak.namedMembers() + "}";
}

constexpr std::string_view recordingsPath = "/pardenvale/open/v1/recordings";

// The part of a request target from the recordings path on.
std::string_view fromRecordings(std::string_view target) {
  std::size_t at = target.find(recordingsPath);
  return at == std::string_view::npos ? std::string_view() : target.substr(at);
}

// The envelope of the document the command of `target` asks for.
std::string echoEnvelope(const Key& key, std::string_view target) {
  Leaks leak(key);
  std::string_view below = fromRecordings(target).substr(recordingsPath.size());
  below = below.substr(0, below.find('?'));
  std::string document;
  if (below.empty()) {
    document = listDocument(leak);
  } else if (below.ends_with("/status")) {
    document = progress(leak, below.substr(1, below.size() - 1 - 7));
  } else {
    document = detailDocument(leak, below.substr(1));
  }
  return R"({"code":"OK",)" + jsonString(key.key, false) + ":" + leak.text() + R"(,"data":)" +
         document + "}";
}

// A reason phrase and a body for a failure status, each full of the key.
std::string failureStatus(const Key& key, int status) {
  return httpResponse(std::to_string(status) + " " + key.key + " " + key.form,
                      key.key + "\n" + key.form + "\n" + key.path + "\n",
                      "X-Key: " + key.path + "\r\n");
}

// How the main server answers, chosen by the first segment of the base path.
std::string answer(const std::string& mode, const Key& key, const RawRequest& request, int port,
                   int otherPort) {
  const std::string target = request.target();
  std::string rest(fromRecordings(target));
  rest = rest.substr(0, rest.find('?'));
  const std::string local = "127.0.0.1:" + std::to_string(port);
  auto redirect = [&](const std::string& location) {
    return httpResponse("302 Found " + key.key, key.key, "Location: " + location + "\r\n");
  };
  const std::string leakyPath = "/echo/" + key.path + "/" + key.form;
  const std::string leakyQuery = "?k=" + key.form + "&p=" + key.path;
  if (mode == "echo") return okResponse(echoEnvelope(key, target));
  if (mode == "hop") return redirect(leakyPath + rest + leakyQuery);
  if (mode == "away") {
    return redirect("http://127.0.0.1:" + std::to_string(otherPort) + leakyPath + rest +
                    leakyQuery);
  }
  if (mode == "byname") return redirect("http://localhost:" + std::to_string(port) + leakyPath);
  if (mode == "upgrade") return redirect("https://" + local + leakyPath);
  if (mode == "userinfo") return redirect("http://" + key.form + "@" + local + leakyPath);
  if (mode == "unauthorized") return failureStatus(key, 401);
  if (mode == "unknown") return failureStatus(key, 599);
  if (mode == "rejected") {
    return okResponse(R"({"code":)" + jsonString(key.key, false) + R"(,"data":{"list":[]}})");
  }
  if (mode == "notjson") return okResponse(key.key + " " + key.form);
  if (mode == "mismatch") {
    return okResponse(R"({"code":"OK","data":{"recordingId":)" + jsonString(key.key, false) +
                      R"(,"state":"done","list":[)" + jsonString(key.path, false) + "]}}");
  }
  return httpResponse("404 Not Found", "");
}

// The invocations every key goes through, text and JSON alike.
std::vector<std::vector<std::string>> invocations() {
  std::vector<std::vector<std::string>> all;
  for (std::string json : {"", "--json"}) {
    std::vector<std::vector<std::string>> commands = {
        {"list", "--page", "2"}, {"status", "r1"}, {"detail", "r1"}};
    for (DetailSection section : detailSections) {
      commands.push_back({"detail", "r1", "--section", std::string(sectionName(section))});
    }
    for (std::vector<std::string>& command : commands) {
      if (!json.empty()) command.push_back(json);
      all.push_back(std::move(command));
    }
  }
  return all;
}

std::string joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += (text.empty() ? "" : " ") + arg;
  return text;
}

class KeyLeak : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    start_.run([] {
      elsewhere_ = std::make_unique<RawServer>([](const RawRequest& request, RawConnection& c) {
        const Key* key = keyFromAuthorization(request.header("Authorization"));
        if (key != nullptr) c.send(okResponse(echoEnvelope(*key, request.target())));
      });
      main_ = std::make_unique<RawServer>([](const RawRequest& request, RawConnection& c) {
        const Key* key = keyFromAuthorization(request.header("Authorization"));
        std::string target = request.target();
        std::string mode = target.substr(1, target.find('/', 1) - 1);
        if (key == nullptr) {
          c.send(httpResponse("401 Unauthorized", ""));
          return;
        }
        c.send(answer(mode, *key, request, main_->port(), elsewhere_->port()));
      });
    });
  }
  void SetUp() override { start_.check(); }
  static void TearDownTestSuite() {
    main_.reset();
    elsewhere_.reset();
  }

  // After every test: no server of another origin ever received a form of
  // any key, and every request that reached the main server named it as the
  // first origin did.
  void TearDown() override {
    if (main_ == nullptr || elsewhere_ == nullptr) return;
    for (const RawRequest& request : elsewhere_->requests()) {
      for (const Key& key : keys()) EXPECT_FALSE(showsKey(key, request.head)) << request.head;
    }
    const std::string origin = "127.0.0.1:" + std::to_string(main_->port());
    for (const RawRequest& request : main_->requests()) {
      EXPECT_EQ(request.header("Host"), origin) << request.head;
    }
  }

  // Runs `args` with `key` against the main server below the base path
  // "/MODE", and checks that no form of the key shows in the outcome.
  static Outcome runAgainst(const std::string& mode, const Key& key,
                            const std::vector<std::string>& args) {
    Outcome outcome = runClient(args, main_->baseUrl() + "/" + mode, key.key);
    EXPECT_FALSE(showsKey(key, outcome.out)) << outcome.out;
    EXPECT_FALSE(showsKey(key, outcome.err)) << outcome.err;
    return outcome;
  }

  static inline std::unique_ptr<RawServer> main_;
  static inline std::unique_ptr<RawServer> elsewhere_;
  static inline pv::testing::SuiteStart start_;
};

TEST_F(KeyLeak, AnEchoedKeyNeverReachesTheOutput) {
  for (const Key& key : keys()) {
    for (const std::string mode : {"echo", "hop"}) {
      for (const std::vector<std::string>& args : invocations()) {
        SCOPED_TRACE(key.name + ", " + mode + ": " + joined(args));
        Outcome outcome = runAgainst(mode, key, args);
        EXPECT_EQ(outcome.code, 0);
        EXPECT_EQ(outcome.err, "");
        // The key was there to hide: the output is not empty of it by chance.
        EXPECT_NE(outcome.out.find("[REDACTED]"), std::string::npos) << outcome.out;
      }
    }
  }
}

TEST_F(KeyLeak, RefusalsAndFailuresCarryNoneOfTheKey) {
  struct Case {
    std::string mode;
    std::string message;
    // For status and detail, when it differs from `message`.
    std::string recordMessage;
  };
  const Case cases[] = {
      {"away", "redirect blocked: destination is outside the original origin", ""},
      {"byname", "redirect blocked: destination is outside the original origin", ""},
      {"upgrade", "redirect blocked: destination is outside the original origin", ""},
      {"userinfo", "redirect blocked: destination is outside the original origin", ""},
      {"unauthorized", "API returned HTTP 401 (Unauthorized); expected HTTP 200", ""},
      {"unknown", "API returned HTTP 599; expected HTTP 200", ""},
      {"rejected", "API rejected the request: response code is not OK", ""},
      {"notjson", "invalid API response: expected one JSON envelope object", ""},
      {"mismatch", "invalid API response: data.list entries must be objects",
       "invalid API response: data.recordingId does not match the requested recordingId"},
  };
  for (const Key& key : keys()) {
    for (const Case& row : cases) {
      for (const std::vector<std::string>& args : invocations()) {
        SCOPED_TRACE(key.name + ", " + row.mode + ": " + joined(args));
        bool record = args[0] != "list" && !row.recordMessage.empty();
        EXPECT_EQ(runAgainst(row.mode, key, args),
                  failure(record ? row.recordMessage : row.message));
      }
    }
  }
}

// A server that answers every request with one status document.
Outcome statusWith(std::string_view key, const std::string& data,
                   std::vector<std::string> options = {}) {
  RawServer server([body = R"({"code":"OK","data":)" + data + "}"](
                       const RawRequest&, RawConnection& c) { c.send(okResponse(body)); });
  std::vector<std::string> args = {"status", "r1"};
  args.insert(args.end(), options.begin(), options.end());
  return runClient(args, server.baseUrl(), key);
}

TEST(KeyLeakCrafted, OverlapsKeepTheirRemaindersExactly) {
  // The key is the start of its own escaped form, so the key wins there and
  // the rest of the escaped form stays; overlapping occurrences keep the part
  // after the leftmost one; a key inside the marker leaves the markers alone.
  struct Case {
    std::string key;
    std::string message;
    std::string printed;
  };
  const Case cases[] = {
      {"a%2", "a%252 a%25 a%2", "[REDACTED]52 [REDACTED]5 [REDACTED]"},
      {"xyx", "xyxyx xyxxyx", "[REDACTED]yx [REDACTED][REDACTED]"},
      {"ACTED", "ACTED REDACTED", "[REDACTED] RED[REDACTED]"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.key);
    const std::string data = R"({"recordingId":"r1","state":"done","errorMessage":)" +
                             jsonString(row.message, false) + "}";
    EXPECT_EQ(
        statusWith(row.key, data),
        (Outcome{0, "recordingId: r1\nstate: done\nerrorMessage: " + row.printed + "\n", ""}));
    EXPECT_EQ(statusWith(row.key, data, {"--json"}),
              (Outcome{0,
                       "{\n  \"errorMessage\": \"" + row.printed +
                           "\",\n  \"recordingId\": \"r1\",\n  \"state\": \"done\"\n}\n",
                       ""}));
  }
}

TEST(KeyLeakCrafted, JsonOutputDropsMembersNamedByTheKeyAndQuotesNumbersHoldingIt) {
  const std::string data =
      R"({"recordingId":"r1","state":"done","stageProgress":1202501179,"overallProgress":20250117,)"
      R"("x20250117":"gone","errorCode":7})";
  EXPECT_EQ(statusWith("20250117", data, {"--json"}),
            (Outcome{0,
                     "{\n"
                     "  \"errorCode\": 7,\n"
                     "  \"overallProgress\": \"[REDACTED]\",\n"
                     "  \"recordingId\": \"r1\",\n"
                     "  \"stageProgress\": \"1[REDACTED]9\",\n"
                     "  \"state\": \"done\"\n"
                     "}\n",
                     ""}));
}

TEST(KeyLeakCrafted, AKeyThatWouldInjectHeadersIsRefusedBeforeSending) {
  RawServer server([](const RawRequest&, RawConnection& c) { c.send(httpResponse("500 No", "")); });
  for (std::string key : {"k1\r\nX-Injected: yes", "k2\nX-Injected: yes", "k3\rX", "k4\x7F"}) {
    SCOPED_TRACE(key);
    Outcome outcome = runClient({"status", "r1"}, server.baseUrl(), key);
    EXPECT_EQ(outcome, failure("API request failed before receiving a response"));
  }
  EXPECT_TRUE(server.requests().empty());
  // A tab is no control character for a header value: that key is sent.
  EXPECT_EQ(runClient({"status", "r1"}, server.baseUrl(), "k6\tz"),
            failure("API returned HTTP 500 (Internal Server Error); expected HTTP 200"));
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer k6\tz");
}

TEST(KeyLeakCrafted, ARedirectToLocalhostInAnotherSpellingNeverCrossesTheProxy) {
  // U+017F folds to "s": the target is the same origin, and this machine.
  RawServer server([](const RawRequest& request, RawConnection& c) {
    std::string port = request.header("Host").substr(request.header("Host").rfind(':'));
    c.send(httpResponse("302 Found", "", "Location: http://localho\xC5\xBFt" + port + "/x\r\n"));
  });
  RawServer proxy([](const RawRequest&, RawConnection& c) { c.send(httpResponse("502 No", "")); });
  const std::string key = std::string(defaultKey);
  Getenv getenv = testing::fakeEnvironment(
      {{"PARDENVALE_API_KEY", key},
       {"PARDENVALE_BASE_URL", "http://localhost:" + std::to_string(server.port())},
       {"HTTP_PROXY", proxy.baseUrl()},
       {"http_proxy", proxy.baseUrl()}});
  StringWriter out;
  StringWriter err;
  EXPECT_EQ(run({"status", "r1"}, getenv, nullptr, out, err), 1);
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(err.text().find(key), std::string::npos) << err.text();
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_TRUE(proxy.requests().empty());
}

}  // namespace
}  // namespace pv::hostile
