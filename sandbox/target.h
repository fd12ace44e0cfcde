#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace pv::sandbox {

// `text` with each %XX escape replaced by its byte, and with "+" turned into a
// space when `plusIsSpace`; nullopt when an escape is malformed.
std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace);

// The pairs of a raw query string, form-decoded. A key given twice keeps its
// last value; a pair that does not decode is left out.
std::map<std::string, std::string> parseQuery(std::string_view query);

}  // namespace pv::sandbox
