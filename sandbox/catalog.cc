/*
 * Turns JSON texts into checked records and keeps them sorted for listing. Both loaders hand each
 * text to addText, which parses it and calls Catalog::add; add runs checkRecord, refuses an id it
 * already holds and inserts the record at its sorted place. The first failure ends the load, and
 * its message goes up with the file's name in front. records_ and keys_ run in parallel: the same
 * index means the same recording in both.
 */
#include "catalog.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

namespace pv::sandbox {

namespace {

std::string stringMember(const RawJson& object, std::string_view key) {
  const RawJson* value = object.find(key);
  return value != nullptr ? value->stringValue().value_or("") : "";
}

// Unicode white space, which the client trims before its blank tests.
constexpr std::string_view whiteSpace[] = {
    " ",      "\t",     "\n",     "\v",     "\f",     "\r",     "\u0085", "\u00a0", "\u1680",
    "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
    "\u2009", "\u200a", "\u2028", "\u2029", "\u202f", "\u205f", "\u3000"};

// Strips one whole UTF-8 sequence at a time: a space and then U+3000 take off 1 and 3 bytes,
// leaving nothing, so that text is blank. Empty text is blank too.
bool isBlank(std::string_view text) {
  while (!text.empty()) {
    auto space = std::find_if(std::begin(whiteSpace), std::end(whiteSpace),
                              [&](std::string_view s) { return text.starts_with(s); });
    if (space == std::end(whiteSpace)) return false;
    text.remove_prefix(space->size());
  }
  return true;
}

Status addText(Catalog& catalog, std::string_view name, std::string_view text) {
  Result<RawJson> record = parseRawJson(text);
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
  // Tests file and not text: an empty file sets the fail bit on text only, so it returns "" and is
  // left to the parser.
  if (!file) return Error("cannot read " + path.string());
  return text.str();
}

}  // namespace

// The first rule broken decides the message, so {} is reported for its recordingId although
// progress and result are missing too.
Status checkRecord(const RawJson& record) {
  if (!record.isObject()) return Error("a record must be a JSON object");
  const RawJson* id = record.find("recordingId");
  if (id == nullptr || !id->isString() || isBlank(id->textForm())) {
    return Error("member recordingId must be a non-blank string");
  }
  const RawJson* progress = record.find("progress");
  if (progress == nullptr || !progress->isObject()) {
    return Error("member progress must be an object");
  }
  const RawJson* progressId = progress->find("recordingId");
  if (progressId == nullptr || progressId->stringValue() != id->stringValue()) {
    return Error("member progress.recordingId must be the record's recordingId");
  }
  const RawJson* state = progress->find("state");
  if (state == nullptr || !state->isString() || isBlank(state->textForm())) {
    return Error("member progress.state must be a non-blank string");
  }
  const RawJson* result = record.find("result");
  if (result == nullptr || !(result->isObject() || result->isNull())) {
    return Error("member result must be present, and an object or null");
  }
  return {};
}

Status Catalog::add(RawJson record) {
  if (Status checked = checkRecord(record); !checked) return checked;
  Key key{stringMember(record, "createdAt"), stringMember(record, "recordingId")};
  if (find(key.id) != nullptr) return Error("recordingId " + key.id + " occurs twice");
  auto at = std::upper_bound(keys_.begin(), keys_.end(), key, listsBefore);
  // Both inserts use the position found in keys_, so records_ goes first: inserting into keys_
  // invalidates the iterator.
  records_.insert(records_.begin() + (at - keys_.begin()), std::move(record));
  keys_.insert(at, std::move(key));
  return {};
}

// Swapping a and b for the date alone makes dates descend while ids ascend. Dates compare as text,
// so they must share a format that sorts by time, and a record without one comes last.
bool Catalog::listsBefore(const Key& a, const Key& b) {
  // Newest first; ids break ties so the order never depends on insertion.
  return std::tie(b.createdAt, a.id) < std::tie(a.createdAt, b.id);
}

// The pointer leads into records_, so a later add can invalidate it.
const RawJson* Catalog::find(std::string_view recordingId) const {
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    if (keys_[i].id == recordingId) return &records_[i];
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
  // Directory order is unspecified; sorting makes it predictable which of several bad files is
  // reported.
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
