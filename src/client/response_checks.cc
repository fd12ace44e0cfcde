/*
 * Validates a decoded API reply from the outside in and stops at the first fault. checkEnvelope
 * tests the root, the code and `data`, then checkDocument picks the tests for the command that was
 * sent. Each step relies on the one before it for the type of the value it opens, so their order
 * matters.
 */
#include "client/response_checks.h"

#include <optional>
#include <utility>

#include "unicode/unicode.h"

namespace pv {

namespace {

bool isNonBlankString(JsonValue value) {
  return value.isString() && !isBlank(value.asString());
}

Status checkList(JsonObject data) {
  JsonValue list = data.get("list");
  if (!list.isArray()) return Error("invalid API response: data.list must be a non-null array");
  // An empty array passes. Only the type of an entry is tested here, not its fields.
  for (JsonValue entry : list.asArray()) {
    if (!entry.isObject()) return Error("invalid API response: data.list entries must be objects");
  }
  return {};
}

// The recording of a status or detail document must be the one asked for.
Status checkRecordingId(JsonObject data, const Invocation& invocation) {
  JsonValue recordingId = data.get("recordingId");
  if (!isNonBlankString(recordingId)) {
    return Error("invalid API response: data.recordingId must be a non-empty string");
  }
  // The ids are compared exactly, without trimming: for "r1" an answer of " r1" passes the test
  // above and fails here.
  if (recordingId.asString() != invocation.recordingId) {
    return Error("invalid API response: data.recordingId does not match the requested recordingId");
  }
  return {};
}

Status checkStatus(JsonObject data) {
  if (!isNonBlankString(data.get("state"))) {
    return Error("invalid API response: status requires a non-empty data.state string");
  }
  return {};
}

Status checkDetail(JsonObject data) {
  if (!data.get("progress").isObject()) {
    return Error("invalid API response: detail requires a data.progress object");
  }
  // find keeps a missing key apart from a null one: without "result" the document is refused, with
  // "result": null it passes.
  std::optional<JsonValue> result = data.find("result");
  if (!result || !(result->isObject() || result->isNull())) {
    return Error("invalid API response: detail requires data.result to be an object or null");
  }
  return {};
}

Status checkDocument(JsonObject data, const Invocation& invocation) {
  switch (invocation.command) {
    case Command::list:
      return checkList(data);
    case Command::status:
      if (Status status = checkRecordingId(data, invocation); !status) return status;
      return checkStatus(data);
    case Command::detail:
      if (Status status = checkRecordingId(data, invocation); !status) return status;
      return checkDetail(data);
  }
  return {};
}

}  // namespace

Result<JsonDocument> checkEnvelope(JsonDocument envelope, const Invocation& invocation) {
  if (!envelope.root().isObject()) {
    return Error("invalid API response: expected one JSON envelope object");
  }
  JsonObject fields = envelope.root().asObject();

  JsonValue code = fields.get("code");
  if (!code.isString() || code.asString().empty()) {
    return Error("invalid API response: code must be a non-empty string");
  }
  // The comparison is exact, so "ok" is a rejection, while a number as code already failed above.
  if (code.asString() != "OK") return Error("API rejected the request: response code is not OK");

  JsonValue data = fields.get("data");
  if (!data.isObject()) return Error("invalid API response: data must be a non-null object");

  if (Status checked = checkDocument(data.asObject(), invocation); !checked) {
    return checked.error();
  }
  // The root moves only after all tests have passed, so a caller never gets an unchecked `data`.
  envelope.reroot(data);
  return envelope;
}

}  // namespace pv
