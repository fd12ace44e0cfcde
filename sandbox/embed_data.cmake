# Writes OUTPUT: a C++ source that holds every DATA_DIR/*.json file as text,
# returned by the function FUNCTION, so a built-in data set needs no files at
# run time.
file(GLOB files "${DATA_DIR}/*.json")
list(SORT files)
set(entries "")
foreach(file IN LISTS files)
  file(READ "${file}" text)
  string(FIND "${text}" ")pvdata\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${file} holds the raw string delimiter )pvdata\"")
  endif()
  get_filename_component(name "${file}" NAME)
  string(APPEND entries "    {\"${name}\", R\"pvdata(${text})pvdata\"},\n")
endforeach()
file(WRITE "${OUTPUT}.tmp" "// Generated from ${DATA_DIR} by embed_data.cmake; do not edit.
#include \"builtin_data.h\"

namespace pv::sandbox {

namespace {

const DataFile files[] = {
${entries}};

}  // namespace

std::span<const DataFile> ${FUNCTION}() { return files; }

}  // namespace pv::sandbox
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
