#include <cstdlib>
#include <string>
#include <vector>

#include "cli/run.h"
#include "core/io.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  pv::Getenv getenv = [](const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return std::string(value != nullptr ? value : "");
  };
  pv::FdWriter out(1);
  pv::FdWriter err(2);
  return pv::run(args, getenv, nullptr, out, err);
}
