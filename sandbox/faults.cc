/*
 * Turns a reserved id into a fault, and a fault into the answer that shows it. parseFault reads
 * the id; faultAnswer then starts, for most faults, from the document the command would normally
 * get and changes its members, its text, its timing or its delivery, or sends a redirect instead.
 * Nothing is remembered between requests: how far a redirect chain has come travels in the query
 * of each Location, where splitHops reads it and nextTarget writes it.
 */
#include "faults.h"

#include <array>
#include <charconv>

#include "documents.h"
#include "key_redactor.h"
#include "target.h"

namespace pv::sandbox {

namespace {

constexpr std::string_view prefix = "fault-";
// Also begins with the plain prefix, so parseFault tries this one first and lets what is not a
// number fall through to the names.
constexpr std::string_view redirectPrefix = "fault-redirect-";
// The hop counter that a redirect chain carries in its query.
constexpr std::string_view hopParameter = "hop";

// Names are compared with what follows "fault-". Redirects has no entry because it needs a count.
// Keep the array size equal to the number of entries: a larger size would add empty names at the
// end, and a bare "fault-" would then match one of them.
constexpr std::array<std::pair<std::string_view, Fault>, 18> names = {{
    {"500", Fault::Status500},
    {"503", Fault::Status503},
    {"429", Fault::Status429},
    {"no-headers", Fault::NoHeaders},
    {"stalled-body", Fault::StalledBody},
    {"truncated", Fault::Truncated},
    {"not-json", Fault::NotJson},
    {"two-envelopes", Fault::TwoEnvelopes},
    {"bom", Fault::ByteOrderMark},
    {"code-ok", Fault::LowerCaseOk},
    {"data-null", Fault::NullData},
    {"other-id", Fault::OtherId},
    {"no-progress", Fault::NoProgress},
    {"no-result", Fault::NoResult},
    {"echo-key", Fault::EchoKey},
    {"bare-list", Fault::BareList},
    {"redirect-cross-origin", Fault::CrossOrigin},
    {"redirect-downgrade", Fault::Downgrade},
}};

RawJson text(std::string_view value) {
  return RawJson::string(value);
}

RawJson detailDocument(const std::string& id) {
  RawJson out = RawJson::object();
  out.set("recordingId", text(id));
  out.set("title", text("Fault rehearsal"));
  out.set("status", text("success"));
  out.set("sourceType", text("direct"));
  out.set("progress", completedProgress(id));
  RawJson result = RawJson::object();
  result.set("summary", text("Served as asked."));
  out.set("result", std::move(result));
  return out;
}

RawJson listDocument(std::vector<RawJson> entries, bool paging) {
  RawJson out = RawJson::object();
  // Counted before the move below, after which the size of entries can no longer be relied on.
  std::size_t count = entries.size();
  out.set("list", RawJson::array(std::move(entries)));
  if (paging) {
    out.set("page", RawJson::number(1));
    out.set("pageSize", RawJson::number(20));
    out.set("total", RawJson::number(static_cast<long long>(count)));
    out.set("hasMore", RawJson::boolean(false));
  }
  return out;
}

RawJson listEntryOf(const std::string& id, std::string_view title) {
  RawJson entry = RawJson::object();
  entry.set("recordingId", text(id));
  entry.set("title", text(title));
  entry.set("status", text("success"));
  return entry;
}

// The document the command would get if nothing went wrong.
RawJson usualDocument(const FaultRequest& request) {
  switch (request.command) {
    case Command::List:
      return listDocument({listEntryOf(request.id, "Fault rehearsal")}, true);
    case Command::Status:
      return completedProgress(request.id);
    case Command::Detail:
      return detailDocument(request.id);
  }
  // Reached only if command holds none of the enumerators.
  return {};
}

// Three entries that lack, in turn, the recordingId, the title and both.
RawJson bareList() {
  RawJson withoutId = RawJson::object();
  withoutId.set("title", text("An entry without recordingId"));
  withoutId.set("status", text("success"));
  RawJson withoutTitle = RawJson::object();
  withoutTitle.set("recordingId", text("bare-no-title"));
  withoutTitle.set("todoCount", RawJson::number(0));
  RawJson nothing = RawJson::object();
  nothing.set("sourceType", text("direct"));
  return listDocument({std::move(withoutId), std::move(withoutTitle), std::move(nothing)}, false);
}

// The key as the request carried it, as is, form-escaped and path-escaped.
std::string echoedKey(const std::string& key) {
  // For the key "k y" this gives "echoed key k y / k+y / k%20y".
  return "echoed key " + key + " / " + formEscaped(key) + " / " + pathSegmentEscaped(key);
}

RawJson echoing(const FaultRequest& request) {
  RawJson document = usualDocument(request);
  std::string echoed = echoedKey(request.apiKey);
  switch (request.command) {
    case Command::List:
      // Relies on usualDocument putting one entry in the list; with an empty list there would be
      // no item 0.
      document.find("list")->items()[0].set("title", text(echoed));
      break;
    case Command::Status:
      document.set("errorMessage", text(echoed));
      break;
    case Command::Detail:
      document.set("title", text(echoed));
      document.find("progress")->set("errorMessage", text(echoed));
      // Puts the key into a member name too, where a search through the values alone would not
      // find it.
      document.set(request.apiKey, text("a member named by the key"));
      break;
  }
  return document;
}

// Takes members away from the usual document or changes them. A fault that has no meaning for the
// command leaves it as it was, for example NoResult for status or OtherId for list.
RawJson misshapen(Fault fault, const FaultRequest& request) {
  RawJson document = usualDocument(request);
  bool detail = request.command == Command::Detail;
  switch (fault) {
    case Fault::OtherId:
      // For detail only the outer id changes; the progress inside still names the recording asked
      // for.
      if (request.command != Command::List) document.set("recordingId", text("someone-else"));
      break;
    case Fault::NoProgress:
      if (detail) document.erase("progress");
      if (request.command == Command::Status) document.erase("state");
      break;
    case Fault::NoResult:
      if (detail) document.erase("result");
      break;
    default:
      break;
  }
  return document;
}

std::string okText(const FaultRequest& request) {
  return okBody(usualDocument(request), request.layout);
}

Answer withBody(std::string body) {
  Answer answer;
  answer.body = std::make_shared<const Body>(std::move(body));
  return answer;
}

Answer httpError(int status, std::string_view code, const FaultRequest& request) {
  Answer answer = errorAnswer(status, code, "rehearsed failure", request.layout);
  // Of the statuses used here, 503 and 429 ask the client to come back after one second, while 500
  // gives no such hint.
  if (status != 500) answer.headers.emplace_back("Retry-After", "1");
  return answer;
}

// The query without the hop counter, and the hop count it carried.
std::pair<std::string, int> splitHops(std::string_view query) {
  std::string rest;
  int hops = 0;
  // Takes one pair off the front each time round. "includeWords=true&hop=2" ends as
  // "includeWords=true" and 2, wherever in the query the counter stands.
  while (!query.empty()) {
    std::size_t ampersand = query.find('&');
    std::string_view pair = query.substr(0, ampersand);
    query = ampersand == std::string_view::npos ? std::string_view() : query.substr(ampersand + 1);
    // The "=" belongs to the match, so a parameter such as "hops=1" stays in the rest.
    if (pair.starts_with(std::string(hopParameter) + "=")) {
      std::string_view digits = pair.substr(hopParameter.size() + 1);
      // from_chars leaves hops alone when it finds no number, so "hop=x" by itself counts as 0. If
      // the counter occurs more than once, the last readable one wins.
      std::from_chars(digits.data(), digits.data() + digits.size(), hops);
      continue;
    }
    if (!rest.empty()) rest += '&';
    rest += pair;
  }
  return {rest, hops};
}

// The old counter is dropped before the new one goes on the end, so a chain never piles up
// counters: "includeWords=true&hop=2" with hop 3 becomes "includeWords=true&hop=3". The result has
// no scheme or host, which keeps a redirect on the same origin unless the caller puts them in
// front.
std::string nextTarget(const FaultRequest& request, int hop) {
  std::string rest = splitHops(request.query).first;
  return request.path + "?" + (rest.empty() ? "" : rest + "&") + std::string(hopParameter) + "=" +
         std::to_string(hop);
}

// The Host header with its port moved by one, which makes another origin.
std::string otherPort(const std::string& host) {
  std::size_t colon = host.rfind(':');
  // A ']' after the last colon means that the colon is part of an IPv6 address: "[::1]" has no
  // port, "[::1]:8787" has one.
  bool hasPort = colon != std::string::npos && host.find(']', colon) == std::string::npos;
  std::string name = hasPort ? host.substr(0, colon) : host;
  int port = 80;
  if (hasPort) std::from_chars(host.data() + colon + 1, host.data() + host.size(), port);
  // 8787 becomes 8788. 65535 is the highest port, so it goes down to 65534 instead.
  return name + ":" + std::to_string(port >= 65535 ? port - 1 : port + 1);
}

Answer redirect(std::string location) {
  Answer answer;
  answer.status = 302;
  answer.headers.emplace_back("Location", std::move(location));
  answer.body = std::make_shared<const Body>("");
  return answer;
}

}  // namespace

std::optional<FaultCall> parseFault(std::string_view id) {
  if (id.starts_with(redirectPrefix)) {
    std::string_view digits = id.substr(redirectPrefix.size());
    int count = 0;
    auto [end, code] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
    // The number must take up the whole rest of the id and have no leading zero, so each chain
    // length has a single spelling. from_chars fails on an empty rest, and that test comes first,
    // which keeps digits[0] from being read when there is no digit.
    if (code == std::errc() && end == digits.data() + digits.size() && digits[0] != '0' &&
        count >= 1 && count <= maxRedirectChain) {
      return FaultCall{Fault::Redirects, count};
    }
  }
  if (!id.starts_with(prefix)) return std::nullopt;
  for (const auto& [name, fault] : names) {
    // An exact match: another case or a trailing space makes it an ordinary id.
    if (id.substr(prefix.size()) == name) return FaultCall{fault};
  }
  return std::nullopt;
}

Answer faultAnswer(const FaultCall& call, const FaultRequest& request) {
  switch (call.fault) {
    case Fault::Status500:
      return httpError(500, "INTERNAL", request);
    case Fault::Status503:
      return httpError(503, "UNAVAILABLE", request);
    case Fault::Status429:
      return httpError(429, "RATE_LIMITED", request);
    case Fault::NoHeaders: {
      Answer answer = withBody(okText(request));
      // The answer itself is complete and correct; only the hold time keeps the client waiting for
      // it.
      answer.hold = request.hang;
      return answer;
    }
    case Fault::StalledBody:
    case Fault::Truncated: {
      Answer answer = withBody(okText(request));
      // The body is handed over whole in both cases, and delivery says how the sending is to be
      // broken off.
      answer.delivery = call.fault == Fault::Truncated ? Delivery::Truncated : Delivery::Stalled;
      answer.stall = request.hang;
      return answer;
    }
    case Fault::NotJson: {
      Answer answer =
          withBody("<!DOCTYPE html>\n<html><body><h1>Service maintenance</h1></body></html>\n");
      answer.contentType = "text/html; charset=utf-8";
      return answer;
    }
    case Fault::TwoEnvelopes:
      return withBody(okText(request) + okText(request));
    case Fault::ByteOrderMark:
      return withBody("\xEF\xBB\xBF" + okText(request));
    case Fault::LowerCaseOk: {
      std::string body = okText(request);
      // Replaces the four characters of "OK" with its quotes. The first match is the envelope's
      // code, because code is written before message and data, so an id or title containing the
      // same text is not touched.
      body.replace(body.find("\"OK\""), 4, "\"ok\"");
      return withBody(std::move(body));
    }
    case Fault::NullData:
      // A default-constructed RawJson is written as null, so the data member is present but empty.
      return okAnswer(RawJson(), request.layout);
    case Fault::OtherId:
    case Fault::NoProgress:
    case Fault::NoResult:
      return okAnswer(misshapen(call.fault, request), request.layout);
    case Fault::EchoKey:
      return okAnswer(echoing(request), request.layout);
    case Fault::BareList:
      return okAnswer(request.command == Command::List ? bareList() : usualDocument(request),
                      request.layout);
    case Fault::Redirects: {
      int hop = splitHops(request.query).second;
      // With three redirects, a request without a counter is sent to hop=1, then to hop=2 and
      // hop=3, and the request carrying hop=3 gets the document.
      if (hop >= call.redirects) return okAnswer(usualDocument(request), request.layout);
      return redirect(nextTarget(request, hop + 1));
    }
    case Fault::CrossOrigin:
      // The counter is not consulted here, so a request that already carries one is redirected as
      // well.
      return redirect(request.scheme + "://" + otherPort(request.host) + nextTarget(request, 1));
    case Fault::Downgrade: {
      // The counter marks a request that has already been sent on. Without this test, a server
      // that is itself reached over http would redirect to the same place again and again.
      if (splitHops(request.query).second >= 1) {
        return okAnswer(usualDocument(request), request.layout);
      }
      return redirect("http://" + request.host + nextTarget(request, 1));
    }
  }
  return okAnswer(usualDocument(request), request.layout);
}

}  // namespace pv::sandbox
