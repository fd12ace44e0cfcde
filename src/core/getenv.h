#pragma once

#include <functional>
#include <string>

namespace pv {

// Looks up an environment variable; unset variables give empty text.
using Getenv = std::function<std::string(const std::string& name)>;

}  // namespace pv
