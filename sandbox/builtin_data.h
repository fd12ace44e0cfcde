#pragma once

#include <span>
#include <string_view>

namespace pv::sandbox {

// One JSON file of a data set: its file name and its whole text.
struct DataFile {
  std::string_view name;
  std::string_view text;
};

// The built-in data set: the files of sandbox/data, compiled in, by file name.
std::span<const DataFile> builtinDataFiles();

// The edge-case set: the files of sandbox/edge-cases, compiled in likewise.
std::span<const DataFile> edgeCaseDataFiles();

}  // namespace pv::sandbox
