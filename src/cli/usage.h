#pragma once

#include <string>

namespace pv {

// The help text, printed byte for byte for --help; its last line names the
// built-in base URL.
const std::string& usageText();

}  // namespace pv
