/*
 * Turns one parsed HTTP request into an Answer for a read-only recordings API. handle runs the
 * protocol checks in a fixed order, route maps the path to an endpoint and an id, and answer
 * either plays a rehearsed fault or passes on to list, status or detail. Status and detail try the
 * sources of recordings in the same order: the catalog, timed ids, shaped ids, generated ids.
 * Between requests the object keeps the count behind rehearsed failures, the timed recordings and
 * the store of generated bodies.
 */
#include "api.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <optional>

#include "documents.h"
#include "generated.h"
#include "target.h"

namespace pv::sandbox {

namespace {

constexpr std::string_view endpointPath = "/pardenvale/open/v1/recordings";
constexpr unsigned long long defaultPageSize = 20;
// The refusal in list spells this limit out in its message, so the two have to change together.
constexpr unsigned long long maxPageSize = 100;
// Generated records run to a hundred megabytes; a few of them are worth keeping.
constexpr std::size_t generatedBodiesKept = 4;
constexpr const char* allowedMethods = "GET, HEAD";

// The messages in list repeat these values and those of sourceTypes by hand; a value added here
// has to be added there too.
constexpr std::array<std::string_view, 4> statuses = {"processing", "success", "completed",
                                                      "failed"};
constexpr std::array<std::string_view, 4> sourceTypes = {"direct", "youtube", "realtime",
                                                         "system_sample"};
// The methods of HTTP that the server knows; the API allows only the first two.
constexpr std::array<std::string_view, 9> knownMethods = {
    "GET", "HEAD", "POST", "PUT", "DELETE", "PATCH", "OPTIONS", "TRACE", "CONNECT"};

// The whole text must be digits: "20x" stops before its end, while "", "+5" and "-1" fail to
// parse. A number too large for the type is an error rather than a wrapped value, and zero is
// refused, so callers may subtract one from the result.
std::optional<unsigned long long> positiveInteger(const std::string& value) {
  unsigned long long number = 0;
  auto [end, code] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (code != std::errc() || end != value.data() + value.size() || number == 0) {
    return std::nullopt;
  }
  return number;
}

template <std::size_t N>
bool isOneOf(const std::array<std::string_view, N>& values, std::string_view value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// The value of `key`, or nullopt when the query does not have it.
std::optional<std::string> parameter(const std::map<std::string, std::string>& query,
                                     const std::string& key) {
  auto found = query.find(key);
  if (found == query.end()) return std::nullopt;
  return found->second;
}

// A filter that was not given lets every record through; one that was given drops records that
// lack the key.
bool matches(const RawJson& record, std::string_view key,
             const std::optional<std::string>& wanted) {
  if (!wanted) return true;
  const RawJson* value = record.find(key);
  return value != nullptr && value->stringValue() == *wanted;
}

// This overload of std::equal also compares lengths, so a prefix does not match. The casts matter
// because std::tolower is undefined for a negative char.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

// endpoint_ and timed_ read the member settings_, not the parameter, which has been moved from by
// then. Members are initialized in the order the class declares them, so settings_ must be
// declared before both.
Api::Api(Catalog catalog, ApiSettings settings)
    : catalog_(std::move(catalog)),
      settings_(std::move(settings)),
      endpoint_(settings_.basePath + std::string(endpointPath)),
      timed_(settings_.stage),
      generated_(generatedBodiesKept) {}

Answer Api::error(int status, std::string_view code, std::string_view message) const {
  return errorAnswer(status, code, message, settings_.layout);
}

bool Api::authorized(std::string_view authorization) const {
  // The scheme is a token compared without regard to case (RFC 9110 11.1),
  // followed by one or more spaces and the key.
  constexpr std::string_view scheme = "bearer";
  // The length test comes first: it guarantees a character after the scheme, which the last
  // condition indexes.
  if (authorization.size() <= scheme.size() ||
      !equalsIgnoringCase(authorization.substr(0, scheme.size()), scheme) ||
      authorization[scheme.size()] != ' ') {
    return false;
  }
  std::string_view credentials = authorization.substr(scheme.size());
  // When only spaces follow the scheme the search returns npos, and the minimum turns that into
  // the full length, leaving an empty key. Trailing spaces are not stripped and count as part of
  // the key.
  credentials.remove_prefix(std::min(credentials.find_first_not_of(' '), credentials.size()));
  return credentials == settings_.apiKey;
}

// The order of the checks decides which error wins: a wrong key gives 401 even for an unknown
// path, and an unknown path gives 404 even for a POST.
Answer Api::handle(const ApiRequest& request) {
  // The checks sit in a lambda so that each early return still passes through the added latency
  // below.
  Answer answer = [&] {
    if (!isOneOf(knownMethods, request.method)) {
      Answer refused = error(501, "NOT_IMPLEMENTED", "the method is not known");
      refused.headers.emplace_back("Allow", allowedMethods);
      return refused;
    }
    std::size_t question = request.target.find('?');
    std::string_view path = std::string_view(request.target).substr(0, question);
    std::string query = question == std::string::npos ? "" : request.target.substr(question + 1);
    // Decoding here only tests the escapes and drops the result. path and query stay encoded,
    // because route and parseQuery must split them before decoding.
    if (!percentDecode(path, false) || !percentDecode(query, true)) {
      return error(400, "INVALID_ARGUMENT", "the request target holds a malformed escape");
    }
    if (!authorized(request.authorization)) {
      Answer refused = error(401, "UNAUTHORIZED", "missing or invalid API key");
      refused.headers.emplace_back("WWW-Authenticate", "Bearer realm=\"pardenvale\"");
      return refused;
    }
    Route found = route(path);
    if (found.endpoint == Endpoint::None) return error(404, "NOT_FOUND", "no such endpoint");
    if (request.method != "GET" && request.method != "HEAD") {
      Answer refused = error(405, "METHOD_NOT_ALLOWED", "the API is read-only");
      refused.headers.emplace_back("Allow", allowedMethods);
      return refused;
    }
    // Only requests that passed all the checks above are counted. With failEvery at 3, the third,
    // sixth and ninth of them fail; at 0 the first condition keeps the remainder from dividing by
    // zero.
    if (settings_.failEvery > 0 && ++counted_ % settings_.failEvery == 0) {
      Answer refused =
          error(settings_.failStatus, settings_.failStatus == 429 ? "RATE_LIMITED" : "UNAVAILABLE",
                "rehearsed failure of every request in " + std::to_string(settings_.failEvery));
      refused.headers.emplace_back("Retry-After", "1");
      return refused;
    }
    return this->answer(request, found, path, query);
  }();
  // Added rather than assigned, so a hold already set on the answer is kept.
  answer.hold += settings_.latency;
  return answer;
}

Api::Route Api::route(std::string_view path) const {
  if (!path.starts_with(endpoint_)) return {};
  std::string_view rest = path.substr(endpoint_.size());
  if (rest.empty()) return {Endpoint::List, ""};
  // Rejects a longer name that merely begins with the endpoint, such as "/recordingsX".
  if (rest[0] != '/') return {};
  rest.remove_prefix(1);
  // The slash is looked for before the id is decoded, so an escaped slash stays in the id:
  // "/a%2Fb/status" is the status of "a/b". An empty id, as in "/recordings/", is no endpoint.
  std::size_t slash = rest.find('/');
  std::optional<std::string> id = percentDecode(rest.substr(0, slash), false);
  if (!id || id->empty()) return {};
  if (slash == std::string_view::npos) return {Endpoint::Detail, *id};
  if (rest.substr(slash) == "/status") return {Endpoint::Status, *id};
  return {};
}

Answer Api::answer(const ApiRequest& request, const Route& route, std::string_view path,
                   const std::string& query) {
  // A fault is called by the recording id or, for the list, which has no id, by the status
  // parameter. This has to come before list, which would refuse such a value as an unknown status,
  // and it takes precedence over a catalog record of the same id.
  std::string called = route.recordingId;
  if (route.endpoint == Endpoint::List)
    called = parameter(parseQuery(query), "status").value_or("");
  if (std::optional<FaultCall> fault = parseFault(called)) {
    Command command = route.endpoint == Endpoint::List     ? Command::List
                      : route.endpoint == Endpoint::Status ? Command::Status
                                                           : Command::Detail;
    return faultAnswer(*fault,
                       {command, called, std::string(path), query, request.host, request.scheme,
                        settings_.apiKey, settings_.layout, settings_.hang});
  }
  switch (route.endpoint) {
    case Endpoint::List:
      return list(query);
    case Endpoint::Status:
      return status(route.recordingId);
    default:
      return detail(route.recordingId, query);
  }
}

Answer Api::list(const std::string& rawQuery) const {
  std::map<std::string, std::string> query = parseQuery(rawQuery);
  // An absent parameter leaves the default in place, while a malformed one empties the optional,
  // which is what the test after it refuses.
  std::optional<unsigned long long> page = 1;
  if (auto value = parameter(query, "page")) page = positiveInteger(*value);
  if (!page)
    return rejectedAnswer("INVALID_ARGUMENT", "page must be a positive integer", settings_.layout);
  std::optional<unsigned long long> pageSize = defaultPageSize;
  if (auto value = parameter(query, "pageSize")) pageSize = positiveInteger(*value);
  if (!pageSize || *pageSize > maxPageSize) {
    return rejectedAnswer("INVALID_ARGUMENT", "pageSize must be an integer from 1 to 100",
                          settings_.layout);
  }
  std::optional<std::string> status = parameter(query, "status");
  if (status && !isOneOf(statuses, *status)) {
    return rejectedAnswer("INVALID_ARGUMENT",
                          "status must be one of processing, success, completed, failed",
                          settings_.layout);
  }
  std::optional<std::string> sourceType = parameter(query, "sourceType");
  if (sourceType && !isOneOf(sourceTypes, *sourceType)) {
    return rejectedAnswer("INVALID_ARGUMENT",
                          "sourceType must be one of direct, youtube, realtime, system_sample",
                          settings_.layout);
  }

  std::vector<const RawJson*> matching;
  for (const RawJson& record : catalog_.records()) {
    if (matches(record, "status", status) && matches(record, "sourceType", sourceType)) {
      matching.push_back(&record);
    }
  }
  std::size_t total = matching.size();
  // Compared by division, so that a huge page number cannot overflow.
  unsigned long long skipped = *page - 1;
  // With 45 matches and a page size of 20, page 3 skips 2 pages, not more than 45 / 20 = 2, so it
  // covers 40 to 45 and hasMore is false. Page 4 skips 3, so first becomes 45 and the list is
  // empty, not an error. The product is computed only when it cannot exceed total.
  std::size_t first = skipped > total / *pageSize ? total : skipped * *pageSize;
  std::size_t last = std::min<unsigned long long>(first + *pageSize, total);
  std::vector<RawJson> entries;
  for (std::size_t i = first; i < last; ++i) entries.push_back(listEntry(*matching[i]));
  RawJson data = RawJson::object();
  data.set("list", RawJson::array(std::move(entries)));
  data.set("page", RawJson::number(std::to_string(*page)));
  data.set("pageSize", RawJson::number(std::to_string(*pageSize)));
  // Counts the matches of the filters across all pages, not the entries of this one.
  data.set("total", RawJson::number(static_cast<long long>(total)));
  data.set("hasMore", RawJson::boolean(last < total));
  return okAnswer(data, settings_.layout);
}

// Catalog records are expected to hold a "progress" member, as the result of find is used
// directly.
Answer Api::status(const std::string& recordingId) {
  if (const RawJson* record = catalog_.find(recordingId)) {
    return okAnswer(*record->find("progress"), settings_.layout);
  }
  if (auto outcome = TimedRecordings::outcomeOf(recordingId)) {
    return okAnswer(timed_.progress(recordingId, *outcome), settings_.layout);
  }
  if (shapedRecord(recordingId)) {
    RawJson progress = completedProgress(recordingId);
    return okAnswer(progress, settings_.layout);
  }
  if (std::optional<int> minutes = generatedMinutes(recordingId)) {
    // The defaults of Answer supply status 200 and the JSON content type; only the body is filled
    // in. It is built anew for each request, unlike the records in detail, which go through
    // generated_.
    Answer answer;
    answer.body = std::make_shared<const Body>(okBody(
        settings_.layout, [&](JsonWriter& writer) { writeGeneratedProgress(writer, *minutes); }));
    return answer;
  }
  return rejectedAnswer("NOT_FOUND", "recording not found", settings_.layout);
}

Answer Api::detail(const std::string& recordingId, const std::string& rawQuery) {
  std::map<std::string, std::string> query = parseQuery(rawQuery);
  // Checked before the id is looked up, so a bad value is refused even for an unknown recording.
  // Only catalog and generated records act on it; timed and shaped ones come out the same either
  // way.
  std::string includeWords = parameter(query, "includeWords").value_or("false");
  if (includeWords != "true" && includeWords != "false") {
    return rejectedAnswer("INVALID_ARGUMENT", "includeWords must be true or false",
                          settings_.layout);
  }
  bool words = includeWords == "true";
  if (const RawJson* record = catalog_.find(recordingId)) {
    return okAnswer(words ? *record : withoutWords(*record), settings_.layout);
  }
  if (auto outcome = TimedRecordings::outcomeOf(recordingId)) {
    return okAnswer(timed_.record(recordingId, *outcome), settings_.layout);
  }
  if (std::optional<ShapedRecord> shaped = shapedRecord(recordingId)) {
    Answer answer;
    answer.body = generated_.get(recordingId, [&] {
      return okBody(settings_.layout,
                    [&](JsonWriter& writer) { writeShapedRecord(writer, recordingId, *shaped); });
    });
    return answer;
  }
  std::optional<int> minutes = generatedMinutes(recordingId);
  if (!minutes) return rejectedAnswer("NOT_FOUND", "recording not found", settings_.layout);
  Answer answer;
  // The two variants of a record differ in content, so each needs its own key; under the bare id
  // one could be served in place of the other.
  answer.body = generated_.get(recordingId + (words ? " with words" : ""), [&] {
    return okBody(settings_.layout,
                  [&](JsonWriter& writer) { writeGeneratedRecord(writer, *minutes, words); });
  });
  return answer;
}

}  // namespace pv::sandbox
