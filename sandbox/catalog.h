#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "builtin_data.h"
#include "core/result.h"
#include "raw_json.h"

namespace pv::sandbox {

// The recordings the sandbox serves: one detail record per recording, kept in
// listing order (newest createdAt first, then by id). Read-only once built, so
// request threads share it without locks.
class Catalog {
 public:
  // Adds a detail record after checking that the service could serve it (see
  // checkRecord); otherwise records may be as odd as a test needs.
  Status add(RawJson record);

  // The record with this id, or nullptr.
  const RawJson* find(std::string_view recordingId) const;

  // Every record, in listing order.
  const std::vector<RawJson>& records() const { return records_; }

 private:
  // What orders a record in the listing, beside it in records_.
  struct Key {
    std::string createdAt;
    std::string id;
  };
  static bool listsBefore(const Key& a, const Key& b);

  std::vector<RawJson> records_;
  std::vector<Key> keys_;
};

// Whether `record` makes valid answers for all three commands: an object whose
// recordingId is a non-blank string, whose progress is an object carrying the
// same recordingId and a non-blank state, and whose result is present and an
// object or null. The error names the member at fault.
Status checkRecord(const RawJson& record);

// A catalog of the given files, each holding one detail record as JSON. Errors
// name the file.
Result<Catalog> catalogFromFiles(std::span<const DataFile> files);

// A catalog of the *.json files in `directory`, read in file-name order.
Result<Catalog> loadCatalog(const std::string& directory);

}  // namespace pv::sandbox
