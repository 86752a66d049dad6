// Dropping base directory variables that are not absolute; see
// base_directory_variables.h.
#include "base_directory_variables.h"

#include <cstdlib>

#include "report.h"

namespace brisquel {

std::vector<UnusableVariable> unusable_base_directory_variables(const Environment& env) {
  static constexpr const char* kNames[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                           "XDG_STATE_HOME", "XDG_RUNTIME_DIR"};
  std::vector<UnusableVariable> unusable;
  for (const char* name : kNames) {
    auto value = env.get(name);
    if (value && (value->empty() || value->front() != '/')) {
      unusable.push_back({name, std::move(*value)});
    }
  }
  return unusable;
}

void drop_unusable_base_directory_variables() {
  for (const auto& variable : unusable_base_directory_variables(Environment::process())) {
    ::unsetenv(variable.name.c_str());
    report::warning(variable.name + " is ignored: \"" + variable.value +
                    "\" is not an absolute path");
  }
}

}  // namespace brisquel
