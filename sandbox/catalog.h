#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "builtin_data.h"
#include "core/result.h"
#include "json/value.h"

namespace pv::sandbox {

// The recordings the sandbox serves: one detail record per recording, kept in
// listing order (newest createdAt first, then by id). Read-only once built, so
// request threads share it without locks.
class Catalog {
 public:
  // Adds a detail record. It must be an object whose recordingId is a
  // non-empty string not used by another record; nothing else is checked, so
  // a data set may hold deliberately odd records for testing clients.
  Status add(JsonValue record);

  // The record with this id, or nullptr.
  const JsonObject* find(std::string_view recordingId) const;

  // Every record, in listing order.
  const std::vector<JsonValue>& records() const { return records_; }

 private:
  std::vector<JsonValue> records_;
};

// A catalog of the given files, each holding one detail record as JSON. Errors
// name the file.
Result<Catalog> catalogFromFiles(std::span<const DataFile> files);

// A catalog of the *.json files in `directory`, read in file-name order.
Result<Catalog> loadCatalog(const std::string& directory);

}  // namespace pv::sandbox
