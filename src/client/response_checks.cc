/*
 * Checks a decoded API response: first the envelope's code and data, then the fields that the
 * invoked command needs inside data. A passing check returns an empty Status and a failing one an
 * Error that ends the chain, so later checks can rely on what earlier ones proved. Fields that no
 * check names pass through unexamined.
 */
#include "client/response_checks.h"

#include <utility>

#include "unicode/unicode.h"

namespace pv {

namespace {

bool isNonBlankString(const JsonValue& value) {
  return value.isString() && !isBlank(value.asString());
}

Status checkList(const JsonObject& data) {
  // A null pointer means the value is not an array. An empty array passes, as the loop then finds
  // nothing to reject.
  const JsonArray* list = data.get("list").ifArray();
  if (list == nullptr) return Error("invalid API response: data.list must be a non-null array");
  for (const JsonValue& entry : *list) {
    if (!entry.isObject()) return Error("invalid API response: data.list entries must be objects");
  }
  return {};
}

// The recording of a status or detail document must be the one asked for.
Status checkRecordingId(const JsonObject& data, const Invocation& invocation) {
  const JsonValue& recordingId = data.get("recordingId");
  if (!isNonBlankString(recordingId)) {
    return Error("invalid API response: data.recordingId must be a non-empty string");
  }
  // The comparison is exact: an id that differs only in case or outer blanks does not match.
  if (recordingId.asString() != invocation.recordingId) {
    return Error("invalid API response: data.recordingId does not match the requested recordingId");
  }
  return {};
}

Status checkStatus(const JsonObject& data) {
  if (!isNonBlankString(data.get("state"))) {
    return Error("invalid API response: status requires a non-empty data.state string");
  }
  return {};
}

Status checkDetail(const JsonObject& data) {
  if (!data.get("progress").isObject()) {
    return Error("invalid API response: detail requires a data.progress object");
  }
  // find tells an absent key from an explicit null: {"result": null} passes, while a document
  // without the key fails.
  const JsonValue* result = data.find("result");
  if (result == nullptr || !(result->isObject() || result->isNull())) {
    return Error("invalid API response: detail requires data.result to be an object or null");
  }
  return {};
}

Status checkDocument(const JsonObject& data, const Invocation& invocation) {
  switch (invocation.command) {
    case Command::list:
      return checkList(data);
    case Command::status:
      // The id is tested before the state, so an answer about another recording is reported as
      // that even when its state is missing too.
      if (Status status = checkRecordingId(data, invocation); !status) return status;
      return checkStatus(data);
    case Command::detail:
      if (Status status = checkRecordingId(data, invocation); !status) return status;
      return checkDetail(data);
  }
  return {};
}

}  // namespace

Result<JsonObject> checkEnvelope(JsonValue&& envelope, const Invocation& invocation) {
  JsonObject* fields = envelope.ifObject();
  if (fields == nullptr) return Error("invalid API response: expected one JSON envelope object");

  const JsonValue& code = fields->get("code");
  if (!code.isString() || code.asString().empty()) {
    return Error("invalid API response: code must be a non-empty string");
  }
  // Tested before data, so a rejection is reported as such even when it carries no data.
  if (code.asString() != "OK") return Error("API rejected the request: response code is not OK");

  JsonValue* dataValue = fields->find("data");
  JsonObject* data = dataValue != nullptr ? dataValue->ifObject() : nullptr;
  if (data == nullptr) return Error("invalid API response: data must be a non-null object");

  if (Status checked = checkDocument(*data, invocation); !checked) return checked.error();
  // data points into the caller's envelope, so this move empties the object there; the caller must
  // use the returned one.
  return std::move(*data);
}

}  // namespace pv
