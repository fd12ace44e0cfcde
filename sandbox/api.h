#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "body.h"
#include "body_cache.h"
#include "catalog.h"

namespace pv::sandbox {

// One request as the service sees it.
struct ApiRequest {
  std::string method;
  std::string target;         // the raw path and query, as sent on the request line
  std::string authorization;  // the Authorization header, or empty
};

// The answer: an HTTP status and a JSON body, always present.
struct ApiResponse {
  int status = 200;
  std::shared_ptr<const Body> body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// The service's three read-only endpoints over a catalog, below an optional
// base path. Safe to call from several threads at once.
class Api {
 public:
  // `basePath` is "" or "/segment..." without a trailing "/".
  Api(Catalog catalog, std::string apiKey, const std::string& basePath);

  ApiResponse handle(const ApiRequest& request) const;

  // `text` with every occurrence of the accepted key replaced by "[REDACTED]",
  // for anything that is logged.
  std::string withoutKey(std::string_view text) const;

 private:
  ApiResponse route(std::string_view path, const std::string& query) const;
  ApiResponse list(const std::string& query) const;
  ApiResponse status(const std::string& recordingId) const;
  ApiResponse detail(const std::string& recordingId, const std::string& query) const;

  Catalog catalog_;
  std::string apiKey_;
  std::string authorization_;
  std::string endpoint_;
  mutable BodyCache generated_;
};

}  // namespace pv::sandbox
