#include "catalog.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include "json/reader.h"

namespace pv::sandbox {

namespace {

std::string stringMember(const JsonObject& object, std::string_view key) {
  const JsonValue& value = object.get(key);
  return value.isString() ? std::string(value.asString()) : std::string();
}

// Newest first; ids break ties so the order never depends on insertion.
bool listsBefore(const JsonValue& a, const JsonValue& b) {
  const JsonObject& x = a.asObject();
  const JsonObject& y = b.asObject();
  return std::make_tuple(stringMember(y, "createdAt"), stringMember(x, "recordingId")) <
         std::make_tuple(stringMember(x, "createdAt"), stringMember(y, "recordingId"));
}

Status addText(Catalog& catalog, std::string_view name, std::string_view text) {
  Result<JsonValue> record = parseJson(text);
  if (!record) return Error(std::string(name) + ": " + record.error().message());
  if (Status added = catalog.add(std::move(*record)); !added) {
    return Error(std::string(name) + ": " + added.error().message());
  }
  return {};
}

Result<std::string> readFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  if (!file) return Error("cannot read " + path.string());
  return text.str();
}

}  // namespace

Status Catalog::add(JsonValue record) {
  const JsonObject* object = record.ifObject();
  if (object == nullptr) return Error("a record must be a JSON object");
  std::string id = stringMember(*object, "recordingId");
  if (id.empty()) return Error("a record needs a non-empty recordingId string");
  if (find(id) != nullptr) return Error("recordingId " + id + " occurs twice");
  records_.insert(std::upper_bound(records_.begin(), records_.end(), record, listsBefore),
                  std::move(record));
  return {};
}

const JsonObject* Catalog::find(std::string_view recordingId) const {
  for (const JsonValue& record : records_) {
    const JsonValue& id = record.asObject().get("recordingId");
    if (id.asString() == recordingId) return &record.asObject();
  }
  return nullptr;
}

Result<Catalog> catalogFromFiles(std::span<const DataFile> files) {
  Catalog catalog;
  for (const DataFile& file : files) {
    if (Status added = addText(catalog, file.name, file.text); !added) return added.error();
  }
  return catalog;
}

Result<Catalog> loadCatalog(const std::string& directory) {
  std::error_code error;
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    if (entry.is_regular_file() && entry.path().extension() == ".json") {
      paths.push_back(entry.path());
    }
  }
  if (error) return Error("cannot read the data directory " + directory);
  std::sort(paths.begin(), paths.end());
  Catalog catalog;
  for (const auto& path : paths) {
    Result<std::string> text = readFile(path);
    if (!text) return text.error();
    if (Status added = addText(catalog, path.string(), *text); !added) return added.error();
  }
  return catalog;
}

}  // namespace pv::sandbox
