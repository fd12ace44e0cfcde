// Decodes a response body from a file as the client does and prints, as a
// Markdown table, where the decoded document's memory goes by kind of part,
// beside the bytes each kind takes in compact JSON, and how much the
// process's resident memory grew while decoding.
//
// Usage: json_footprint FILE
#include "footprint.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "core/io.h"
#include "json/reader.h"

namespace pv {
namespace {

// The resident memory of this process, in bytes.
std::size_t residentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  std::size_t resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

std::string megabytes(std::size_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1e6);
  return text;
}

std::string perJsonByte(std::size_t memory, std::size_t json) {
  if (json == 0) return "";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(memory) / static_cast<double>(json));
  return text;
}

void printRow(const char* label, const JsonFootprint::Part& part) {
  std::printf("| %s | %zu | %s | %s | %s |\n", label, part.count, megabytes(part.memory).c_str(),
              megabytes(part.jsonBytes).c_str(), perJsonByte(part.memory, part.jsonBytes).c_str());
}

int run(const char* path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "json_footprint: cannot read %s\n", path);
    return 1;
  }
  std::ostringstream contents;
  contents << file.rdbuf();
  // Served in pieces, as a response body is, so that the text read stays
  // apart from the memory the document takes.
  StringSource body(std::move(contents).str());
  std::size_t before = residentBytes();
  JsonReader reader(body);
  Result<std::optional<JsonDocument>> value = reader.next();
  std::size_t after = residentBytes();
  if (!value || !value->has_value()) {
    std::fprintf(stderr, "json_footprint: %s does not hold a JSON value\n", path);
    return 1;
  }
  JsonFootprint footprint = measureFootprint(**value);
  const std::size_t held = (*value)->bytesHeld();
  std::printf("| part | count | memory (MB) | compact JSON (MB) | memory per JSON byte |\n");
  std::printf("|---|---:|---:|---:|---:|\n");
  printRow("objects: head and one word per member; braces, colons, commas", footprint.objects);
  printRow("member names: key lists, each once; names in quotes", footprint.memberNames);
  printRow("arrays: head and one word per element; brackets, commas", footprint.arrays);
  printRow("strings of up to 7 bytes, in their word", footprint.inlineStrings);
  printRow("strings in a block of their own", footprint.ownStrings);
  printRow("strings sharing a block (blocks counted once)", footprint.sharedStrings);
  printRow("numbers in their word", footprint.inlineNumbers);
  printRow("numbers in a block", footprint.blockNumbers);
  printRow("true, false, null", footprint.literals);
  printRow("**document**", footprint.total());
  std::printf(
      "\n%zu distinct key lists. The document holds %s MB of memory (blocks are carved from "
      "2 MiB chunks); resident memory grew by %s MB while decoding.\n",
      footprint.keyLists.count, megabytes(held).c_str(), megabytes(after - before).c_str());
  return 0;
}

}  // namespace
}  // namespace pv

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: json_footprint FILE\n");
    return 2;
  }
  return pv::run(argv[1]);
}
