// Environment variables and command-line arguments, as the program saw them
// at start; tests fill them in.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace arpk {

struct Environment {
  std::map<std::string, std::string> variables;
  std::vector<std::string> arguments;  // without the program name

  std::optional<std::string> Get(const std::string& name) const;
  // The n-th argument counted from 1, or empty when there is none.
  std::string Argument(size_t n) const;

  static Environment FromProcess(int argc, char** argv, char** envp);
};

}  // namespace arpk
