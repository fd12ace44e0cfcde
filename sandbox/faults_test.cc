/*
 * Checks which ids call up a fault and what answer each tested fault gives. The tests run through
 * tables of cases, with request() supplying the same fixed request apart from command, id and
 * query. Bodies are compared as exact compact text, so the order in which faults.cc and
 * documents.cc set members is part of what is tested; timing, delivery and headers are not in the
 * body and are checked separately.
 */
#include "faults.h"

#include <gtest/gtest.h>

namespace pv::sandbox {
namespace {

using namespace std::chrono_literals;

TEST(ParseFault, ReadsOnlyTheReservedIds) {
  struct Case {
    std::string id;
    std::optional<Fault> fault;
    // Stays 0 in rows that leave it out, so those rows also check that a fault without a count
    // reports none.
    int redirects = 0;
  };
  // 1 and 20 are the ends of the allowed range, with 0 and 21 just outside it. The other refused
  // rows are near misses: a leading zero, no number, an unknown status, a capital letter, a
  // trailing space and an ordinary id.
  const Case cases[] = {
      {"fault-503", Fault::Status503},
      {"fault-stalled-body", Fault::StalledBody},
      {"fault-bom", Fault::ByteOrderMark},
      {"fault-redirect-1", Fault::Redirects, 1},
      {"fault-redirect-11", Fault::Redirects, 11},
      {"fault-redirect-20", Fault::Redirects, 20},
      {"fault-redirect-cross-origin", Fault::CrossOrigin},
      {"fault-redirect-downgrade", Fault::Downgrade},
      {"fault-redirect-0", std::nullopt},
      {"fault-redirect-21", std::nullopt},
      {"fault-redirect-011", std::nullopt},
      {"fault-redirect-", std::nullopt},
      {"fault-504", std::nullopt},
      {"Fault-503", std::nullopt},
      {"fault-503 ", std::nullopt},
      {"rec-7", std::nullopt},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.id);
    std::optional<FaultCall> call = parseFault(row.id);
    // Has to be an ASSERT: it leaves the test on a mismatch, so that row.fault is not dereferenced
    // below when it is empty.
    ASSERT_EQ(call.has_value(), row.fault.has_value());
    if (call) {
      EXPECT_EQ(call->fault, *row.fault);
      EXPECT_EQ(call->redirects, row.redirects);
    }
  }
}

// The key has a space because form and path escaping treat it differently, as "+" and "%20". The
// scheme is https so that a downgrade shows in the Location, and 1234ms is an unusual value that
// is easy to recognise when it turns up in hold or stall.
FaultRequest request(Command command, const std::string& id, const std::string& query = "") {
  return {command,
          id,
          "/pardenvale/open/v1/recordings/" + id,
          query,
          "127.0.0.1:8787",
          "https",
          "k y",
          Layout::Compact,
          1234ms};
}

// Gives the first header with exactly this name, or "" if there is none, so a row can expect ""
// for a header that must be absent.
std::string header(const Answer& answer, const std::string& name) {
  for (const auto& [key, value] : answer.headers) {
    if (key == name) return value;
  }
  return "";
}

TEST(FaultAnswer, ShowsEachFault) {
  // The whole undisturbed detail answer, from which most expected bodies below are made.
  const std::string detailOk =
      R"({"code":"OK","message":"success","data":{"recordingId":"x","title":"Fault rehearsal",)"
      R"("status":"success","sourceType":"direct","progress":{"recordingId":"x",)"
      R"("recordingStatus":"success","state":"completed","status":"success","stage":"done",)"
      R"("stageDisplayName":"Done","stageProgress":100,"overallProgress":100,)"
      R"("estimatedRemainingSeconds":0,"automaticAttempt":1,"retryable":false},)"
      R"("result":{"summary":"Served as asked."}}})";
  struct Case {
    Fault fault;
    int status;
    std::string body;
  };
  // NoHeaders and Truncated expect the full body, because their fault lies in how it is sent. In
  // the LowerCaseOk row, substr(12) skips the twelve characters of {"code":"OK" so that only the
  // case of the code differs.
  const Case cases[] = {
      {Fault::Status500, 500, R"({"code":"INTERNAL","message":"rehearsed failure"})"},
      {Fault::NoHeaders, 200, detailOk},
      {Fault::Truncated, 200, detailOk},
      {Fault::TwoEnvelopes, 200, detailOk + detailOk},
      {Fault::ByteOrderMark, 200, "\xEF\xBB\xBF" + detailOk},
      {Fault::LowerCaseOk, 200, R"({"code":"ok")" + detailOk.substr(12)},
      {Fault::NullData, 200, R"({"code":"OK","message":"success","data":null})"},
  };
  for (const Case& row : cases) {
    // A scoped enum cannot be streamed, so a failing row is named by its position in Fault.
    SCOPED_TRACE(static_cast<int>(row.fault));
    Answer answer = faultAnswer({row.fault}, request(Command::Detail, "x"));
    EXPECT_EQ(answer.status, row.status);
    EXPECT_EQ(answer.body->text(), row.body);
  }
  // The parts that the body comparison cannot see: how long the answer is held or stalled, and how
  // it is delivered.
  EXPECT_EQ(faultAnswer({Fault::NoHeaders}, request(Command::Detail, "x")).hold, 1234ms);
  Answer stalled = faultAnswer({Fault::StalledBody}, request(Command::Detail, "x"));
  EXPECT_EQ(stalled.delivery, Delivery::Stalled);
  EXPECT_EQ(stalled.stall, 1234ms);
  EXPECT_EQ(faultAnswer({Fault::Truncated}, request(Command::Detail, "x")).delivery,
            Delivery::Truncated);
  EXPECT_EQ(header(faultAnswer({Fault::Status429}, request(Command::List, "x")), "Retry-After"),
            "1");
}

TEST(FaultAnswer, ChangesTheShapeForTheCommandAsked) {
  struct Case {
    Fault fault;
    Command command;
    std::string data;
  };
  // The progress text is split after the state member so that the NoProgress row can join the two
  // ends without it.
  const std::string afterState =
      R"("status":"success","stage":"done","stageDisplayName":"Done","stageProgress":100,)"
      R"("overallProgress":100,"estimatedRemainingSeconds":0,"automaticAttempt":1,)"
      R"("retryable":false)";
  const std::string progress = R"("recordingStatus":"success","state":"completed",)" + afterState;
  // The NoResult row expects unchanged data, since a status document has no result to lose. The
  // EchoKey row expects errorMessage last, because it is set after the usual members.
  const Case cases[] = {
      {Fault::OtherId, Command::Status, R"({"recordingId":"someone-else",)" + progress + "}"},
      {Fault::NoProgress, Command::Status,
       R"({"recordingId":"x","recordingStatus":"success",)" + afterState + "}"},
      {Fault::NoResult, Command::Status, R"({"recordingId":"x",)" + progress + "}"},
      {Fault::BareList, Command::List,
       R"({"list":[{"title":"An entry without recordingId","status":"success"},)"
       R"({"recordingId":"bare-no-title","todoCount":0},{"sourceType":"direct"}]})"},
      {Fault::EchoKey, Command::Status,
       R"({"recordingId":"x",)" + progress + R"(,"errorMessage":"echoed key k y / k+y / k%20y"})"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(static_cast<int>(row.fault));
    Answer answer = faultAnswer({row.fault}, request(row.command, "x"));
    EXPECT_EQ(answer.body->text(), R"({"code":"OK","message":"success","data":)" + row.data + "}");
  }
  // The same fault does take something away from a detail document: the result goes and the
  // progress stays.
  std::string noResult = faultAnswer({Fault::NoResult}, request(Command::Detail, "x")).body->text();
  EXPECT_EQ(noResult.find("\"result\""), std::string::npos);
  EXPECT_NE(noResult.find("\"progress\""), std::string::npos);
}

TEST(FaultAnswer, RedirectsAlongTheChainKeepingTheQuery) {
  struct Case {
    FaultCall call;
    std::string query;
    int status;
    std::string location;
  };
  const std::string path = "/pardenvale/open/v1/recordings/x";
  // The rows with three redirects cover the start of the chain, its last redirect and the answer
  // at its end, with the counter both after and before another parameter. CrossOrigin moves port
  // 8787 to 8788, while Downgrade keeps the port and changes only the scheme.
  const Case cases[] = {
      {{Fault::Redirects, 3}, "", 302, path + "?hop=1"},
      {{Fault::Redirects, 3}, "includeWords=true&hop=2", 302, path + "?includeWords=true&hop=3"},
      {{Fault::Redirects, 3}, "hop=3&includeWords=true", 200, ""},
      {{Fault::CrossOrigin}, "", 302, "https://127.0.0.1:8788" + path + "?hop=1"},
      {{Fault::Downgrade}, "", 302, "http://127.0.0.1:8787" + path + "?hop=1"},
      {{Fault::Downgrade}, "hop=1", 200, ""},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.query);
    Answer answer = faultAnswer(row.call, request(Command::Detail, "x", row.query));
    EXPECT_EQ(answer.status, row.status);
    // The rows with status 200 also check that no Location is sent.
    EXPECT_EQ(header(answer, "Location"), row.location);
  }
}

}  // namespace
}  // namespace pv::sandbox
