#pragma once

#include <string>
#include <string_view>

namespace pv {

// The line on standard error that reports `message`.
inline std::string errorLine(std::string_view message) {
  return "pardenvale: " + std::string(message) + "\n";
}

}  // namespace pv
