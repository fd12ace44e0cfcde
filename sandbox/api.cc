#include "api.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <optional>

#include "generated.h"
#include "json/writer.h"
#include "target.h"

namespace pv::sandbox {

namespace {

constexpr std::string_view endpointPath = "/pardenvale/open/v1/recordings";
constexpr unsigned long long defaultPageSize = 20;
constexpr unsigned long long maxPageSize = 100;
// Generated records run to tens of megabytes; a few of them are worth keeping.
constexpr std::size_t generatedBodiesKept = 4;

constexpr std::array<std::string_view, 4> statuses = {"processing", "success", "completed",
                                                      "failed"};
constexpr std::array<std::string_view, 4> sourceTypes = {"direct", "youtube", "realtime",
                                                         "system_sample"};
constexpr std::array<std::string_view, 7> listFields = {
    "recordingId", "title", "status", "sourceType", "createdAt", "updatedAt", "durationMs"};

JsonValue text(std::string_view value) {
  return JsonValue::string(std::string(value));
}

std::string serialize(const JsonValue& value) {
  std::string out;
  appendJsonDocument(out, value);
  return out;
}

std::string okEnvelope(JsonValue data) {
  return serialize(JsonValue::object(JsonObject::fromMembers(
      {{"code", text("OK")}, {"data", std::move(data)}, {"message", text("success")}})));
}

ApiResponse ok(JsonValue data) {
  return ApiResponse{200, std::make_shared<const Body>(okEnvelope(std::move(data))), {}};
}

ApiResponse failure(int status, std::string_view code, std::string_view message) {
  JsonValue envelope = JsonValue::object(
      JsonObject::fromMembers({{"code", text(code)}, {"message", text(message)}}));
  return ApiResponse{status, std::make_shared<const Body>(serialize(envelope)), {}};
}

// The service reports problems with a request it understood inside a 200
// answer, as a code other than "OK"; HTTP errors are for requests it did not.
ApiResponse rejected(std::string_view code, std::string_view message) {
  return failure(200, code, message);
}

ApiResponse recordingNotFound() {
  return rejected("NOT_FOUND", "recording not found");
}

ApiResponse invalidArgument(std::string_view message) {
  return rejected("INVALID_ARGUMENT", message);
}

std::optional<unsigned long long> positiveInteger(const std::string& value) {
  unsigned long long number = 0;
  auto [end, code] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (code != std::errc() || end != value.data() + value.size() || number == 0) {
    return std::nullopt;
  }
  return number;
}

bool documented(std::span<const std::string_view> values, const std::string& value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// The value of `key`, or nullopt when the query does not have it.
std::optional<std::string> parameter(const std::map<std::string, std::string>& query,
                                     const std::string& key) {
  auto found = query.find(key);
  if (found == query.end()) return std::nullopt;
  return found->second;
}

bool matches(const JsonObject& record, const std::string& key,
             const std::optional<std::string>& wanted) {
  if (!wanted) return true;
  const JsonValue& value = record.get(key);
  return value.isString() && value.asString() == *wanted;
}

JsonValue listEntry(const JsonObject& record) {
  JsonObject entry;
  for (std::string_view key : listFields) {
    if (const JsonValue* value = record.find(key)) entry.set(std::string(key), *value);
  }
  const JsonArray* todo = record.get("todo").ifArray();
  entry.set("todoCount", JsonValue::number(std::to_string(todo != nullptr ? todo->size() : 0)));
  return JsonValue::object(std::move(entry));
}

// A copy of `segment` without its word timings; nested values stay shared.
JsonValue segmentWithoutWords(const JsonValue& segment) {
  const JsonObject* object = segment.ifObject();
  if (object == nullptr) return segment;
  JsonObject copy = *object;
  copy.erase(std::string_view("words"));
  return JsonValue::object(std::move(copy));
}

// The record as served without includeWords: the same but for the segments'
// words. The catalog's record itself is never changed.
JsonValue withoutWords(const JsonObject& record) {
  JsonObject copy = record;
  const JsonObject* transcript = record.get("transcript").ifObject();
  const JsonArray* segments =
      transcript != nullptr ? transcript->get("segments").ifArray() : nullptr;
  if (segments != nullptr) {
    JsonArray stripped;
    stripped.reserve(segments->size());
    for (const JsonValue& segment : *segments) stripped.push_back(segmentWithoutWords(segment));
    JsonObject newTranscript = *transcript;
    newTranscript.set("segments", JsonValue::array(std::move(stripped)));
    copy.set("transcript", JsonValue::object(std::move(newTranscript)));
  }
  return JsonValue::object(std::move(copy));
}

}  // namespace

Api::Api(Catalog catalog, std::string apiKey, const std::string& basePath)
    : catalog_(std::move(catalog)),
      apiKey_(std::move(apiKey)),
      authorization_("Bearer " + apiKey_),
      endpoint_(basePath + std::string(endpointPath)),
      generated_(generatedBodiesKept) {}

ApiResponse Api::handle(const ApiRequest& request) const {
  if (request.authorization != authorization_) {
    ApiResponse response = failure(401, "UNAUTHORIZED", "missing or invalid API key");
    response.headers.emplace_back("WWW-Authenticate", "Bearer realm=\"pardenvale\"");
    return response;
  }
  if (request.method != "GET" && request.method != "HEAD") {
    ApiResponse response = failure(405, "METHOD_NOT_ALLOWED", "the API is read-only");
    response.headers.emplace_back("Allow", "GET, HEAD");
    return response;
  }
  std::size_t question = request.target.find('?');
  std::string_view path = std::string_view(request.target).substr(0, question);
  std::string query = question == std::string::npos ? "" : request.target.substr(question + 1);
  return route(path, query);
}

std::string Api::withoutKey(std::string_view text) const {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    if (text.substr(at).starts_with(apiKey_)) {
      out += "[REDACTED]";
      at += apiKey_.size();
    } else {
      out += text[at++];
    }
  }
  return out;
}

ApiResponse Api::route(std::string_view path, const std::string& query) const {
  ApiResponse noEndpoint = failure(404, "NOT_FOUND", "no such endpoint");
  if (!path.starts_with(endpoint_)) return noEndpoint;
  std::string_view rest = path.substr(endpoint_.size());
  if (rest.empty()) return list(query);
  if (rest[0] != '/') return noEndpoint;
  rest.remove_prefix(1);
  std::size_t slash = rest.find('/');
  std::optional<std::string> id = percentDecode(rest.substr(0, slash), false);
  if (!id || id->empty()) return noEndpoint;
  if (slash == std::string_view::npos) return detail(*id, query);
  if (rest.substr(slash) == "/status") return status(*id);
  return noEndpoint;
}

ApiResponse Api::list(const std::string& rawQuery) const {
  std::map<std::string, std::string> query = parseQuery(rawQuery);
  std::optional<unsigned long long> page = 1;
  if (auto value = parameter(query, "page")) page = positiveInteger(*value);
  if (!page) return invalidArgument("page must be a positive integer");
  std::optional<unsigned long long> pageSize = defaultPageSize;
  if (auto value = parameter(query, "pageSize")) pageSize = positiveInteger(*value);
  if (!pageSize || *pageSize > maxPageSize) {
    return invalidArgument("pageSize must be an integer from 1 to 100");
  }
  std::optional<std::string> status = parameter(query, "status");
  if (status && !documented(statuses, *status)) {
    return invalidArgument("status must be one of processing, success, completed, failed");
  }
  std::optional<std::string> sourceType = parameter(query, "sourceType");
  if (sourceType && !documented(sourceTypes, *sourceType)) {
    return invalidArgument("sourceType must be one of direct, youtube, realtime, system_sample");
  }

  JsonArray matching;
  for (const JsonValue& record : catalog_.records()) {
    const JsonObject& object = record.asObject();
    if (matches(object, "status", status) && matches(object, "sourceType", sourceType)) {
      matching.push_back(listEntry(object));
    }
  }
  std::size_t total = matching.size();
  // Compared by division, so that a huge page number cannot overflow.
  unsigned long long skipped = *page - 1;
  std::size_t first = skipped > total / *pageSize ? total : skipped * *pageSize;
  std::size_t last = std::min<unsigned long long>(first + *pageSize, total);
  JsonArray items(matching.begin() + static_cast<std::ptrdiff_t>(first),
                  matching.begin() + static_cast<std::ptrdiff_t>(last));
  return ok(JsonValue::object(
      JsonObject::fromMembers({{"hasMore", JsonValue::boolean(last < total)},
                               {"list", JsonValue::array(std::move(items))},
                               {"page", JsonValue::number(std::to_string(*page))},
                               {"pageSize", JsonValue::number(std::to_string(*pageSize))},
                               {"total", JsonValue::number(std::to_string(total))}})));
}

ApiResponse Api::status(const std::string& recordingId) const {
  if (const JsonObject* record = catalog_.find(recordingId)) return ok(record->get("progress"));
  if (std::optional<int> minutes = generatedMinutes(recordingId)) {
    return ok(generatedProgress(*minutes));
  }
  return recordingNotFound();
}

ApiResponse Api::detail(const std::string& recordingId, const std::string& rawQuery) const {
  std::map<std::string, std::string> query = parseQuery(rawQuery);
  std::string includeWords = parameter(query, "includeWords").value_or("false");
  if (includeWords != "true" && includeWords != "false") {
    return invalidArgument("includeWords must be true or false");
  }
  bool words = includeWords == "true";
  if (const JsonObject* record = catalog_.find(recordingId)) {
    return ok(words ? JsonValue::object(*record) : withoutWords(*record));
  }
  std::optional<int> minutes = generatedMinutes(recordingId);
  if (!minutes) return recordingNotFound();
  auto body = generated_.get(recordingId + (words ? " with words" : ""), [&] {
    JsonValue record = generatedRecord(*minutes);
    return okEnvelope(words ? record : withoutWords(record.asObject()));
  });
  return ApiResponse{200, std::move(body), {}};
}

}  // namespace pv::sandbox
