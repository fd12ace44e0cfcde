#pragma once

#include <map>
#include <string>
#include <utility>

#include "core/getenv.h"

namespace pv::testing {

using Environment = std::map<std::string, std::string>;

// An environment lookup that sees only `variables`.
inline Getenv fakeEnvironment(Environment variables) {
  return [variables = std::move(variables)](const std::string& name) {
    auto found = variables.find(name);
    return found == variables.end() ? std::string() : found->second;
  };
}

}  // namespace pv::testing
