#pragma once

#include <string_view>

namespace pv {

// The standard reason phrase of an HTTP status code, or empty text for a code
// without one. Servers' own phrases are never used.
std::string_view statusPhrase(int code);

}  // namespace pv
