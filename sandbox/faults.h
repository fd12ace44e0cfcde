#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "answer.h"
#include "json_writer.h"

namespace pv::sandbox {

// Misbehaviours of the service that a client can call up by recording id
// ("pardenvale status fault-503") or, for list, by status filter
// ("pardenvale list --status fault-503").
enum class Fault {
  Status500,
  Status503,
  Status429,
  NoHeaders,      // nothing at all until the hang time has passed
  StalledBody,    // headers and half the body, then silence for the hang time
  Truncated,      // half the body, then the connection closes
  NotJson,        // an HTML page
  TwoEnvelopes,   // two envelopes back to back
  ByteOrderMark,  // a UTF-8 byte-order mark before the envelope
  LowerCaseOk,    // code "ok"
  NullData,       // data null
  OtherId,        // data.recordingId of another recording
  NoProgress,     // detail without progress; status without state
  NoResult,       // detail without result
  EchoKey,        // the key as received, in each of its forms, inside the data
  BareList,       // list entries without recordingId or title, and no paging members
  Redirects,      // `redirects` same-origin redirects, then the answer
  CrossOrigin,    // a redirect to another port
  Downgrade,      // a redirect to plain http on the same host and port
};

// The command a request is for.
enum class Command { List, Status, Detail };

struct FaultCall {
  Fault fault;
  int redirects = 0;  // for Fault::Redirects
};

// The most redirects a "fault-redirect-N" chain may ask for.
inline constexpr int maxRedirectChain = 20;

// The fault that `id` calls up: "fault-" and a fault's name, or
// "fault-redirect-N" with N from 1 to maxRedirectChain; nullopt otherwise.
std::optional<FaultCall> parseFault(std::string_view id);

// What a fault's answer depends on besides the fault.
struct FaultRequest {
  Command command;
  std::string id;      // the recording id, or the list's status filter
  std::string path;    // the raw request path
  std::string query;   // the raw query
  std::string host;    // the Host header
  std::string scheme;  // "http" or "https", as the client sees the server
  std::string apiKey;  // the key the request carried
  Layout layout;
  std::chrono::milliseconds hang;
};

// The answer that shows `call` for `request`.
Answer faultAnswer(const FaultCall& call, const FaultRequest& request);

}  // namespace pv::sandbox
