#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <string_view>

#include "answer.h"
#include "body_cache.h"
#include "catalog.h"
#include "faults.h"
#include "json_writer.h"
#include "timed.h"

namespace pv::sandbox {

// One request as the service sees it.
struct ApiRequest {
  std::string method;
  std::string target;           // the raw path and query, as sent on the request line
  std::string authorization;    // the Authorization header, or empty
  std::string host;             // the Host header
  std::string scheme = "http";  // as the client sees the server
};

// How the service behaves beyond its data.
struct ApiSettings {
  std::string apiKey;
  std::string basePath;  // "" or "/segment..." without a trailing "/"
  Layout layout = Layout::Compact;
  // How long fault-no-headers and fault-stalled-body keep the client waiting:
  // longer than the client's 30-second limit.
  std::chrono::milliseconds hang{40'000};
  std::chrono::milliseconds latency{0};    // before every answer
  unsigned failEvery = 0;                  // every Nth request fails; 0: none
  int failStatus = 503;                    // with this status: 503 or 429
  std::chrono::milliseconds stage{2'000};  // of the timed recordings
  bool gzip = true;                        // compress answers for clients that ask
};

// The service's three read-only endpoints over a catalog, with the faults and
// rehearsal behaviours of ApiSettings. Safe to call from several threads.
class Api {
 public:
  Api(Catalog catalog, ApiSettings settings);

  Answer handle(const ApiRequest& request);

  const ApiSettings& settings() const { return settings_; }

 private:
  enum class Endpoint { None, List, Status, Detail };
  struct Route {
    Endpoint endpoint = Endpoint::None;
    std::string recordingId;
  };

  Answer error(int status, std::string_view code, std::string_view message) const;
  Route route(std::string_view path) const;
  Answer answer(const ApiRequest& request, const Route& route, std::string_view path,
                const std::string& query);
  Answer list(const std::string& query) const;
  Answer status(const std::string& recordingId);
  Answer detail(const std::string& recordingId, const std::string& query);
  bool authorized(std::string_view authorization) const;

  Catalog catalog_;
  ApiSettings settings_;
  std::string endpoint_;
  TimedRecordings timed_;
  BodyCache generated_;
  std::atomic<unsigned long long> counted_{0};
};

}  // namespace pv::sandbox
