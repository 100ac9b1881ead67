// Environment variables and arguments; see environment.h.
#include "platform/host/environment.h"

#include <cstring>

namespace arpk {

// Copies the process's arguments and variables into containers once and answers lookups from those
// copies.
std::optional<std::string> Environment::Get(const std::string& name) const {
  auto it = variables.find(name);
  if (it == variables.end()) return std::nullopt;
  return it->second;
}

std::string Environment::Argument(size_t n) const {
  return n >= 1 && n <= arguments.size() ? arguments[n - 1] : std::string();
}

Environment Environment::FromProcess(int argc, char** argv, char** envp) {
  Environment env;
  for (int i = 1; i < argc; ++i) env.arguments.emplace_back(argv[i]);
  // Splits at the first '=', so A=b=c gives A the value b=c; an entry without one is skipped, and
  // of duplicates emplace keeps the first.
  for (char** e = envp; e && *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq)
      env.variables.emplace(std::string(*e, static_cast<size_t>(eq - *e)), std::string(eq + 1));
  }
  return env;
}

}  // namespace arpk
