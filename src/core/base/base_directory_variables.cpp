// Dropping base directory variables that are not absolute; see
// base_directory_variables.h.
#include "core/base/base_directory_variables.h"

#include <cstdlib>

#include "core/base/report.h"

namespace brisquel {

std::vector<UnusableVariable> unusable_base_directory_variables(const Environment& env) {
  static constexpr const char* kNames[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                           "XDG_STATE_HOME", "XDG_RUNTIME_DIR"};
  std::vector<UnusableVariable> unusable;
  for (const char* name : kNames) {
    auto value = env.get(name);
    if (!value || (!value->empty() && value->front() == '/')) continue;
    std::optional<std::string> replacement;
    // The cache directory's own rules already pass over a relative
    // XDG_CACHE_HOME.
    if (std::string_view(name) == "XDG_RUNTIME_DIR") replacement = cache_base_directory(env);
    unusable.push_back({name, std::move(*value), std::move(replacement)});
  }
  return unusable;
}

void drop_unusable_base_directory_variables() {
  for (const auto& variable : unusable_base_directory_variables(Environment::process())) {
    std::string said =
        variable.name + " is ignored: \"" + variable.value + "\" is not an absolute path";
    if (variable.replacement) {
      ::setenv(variable.name.c_str(), variable.replacement->c_str(), 1);
      said += "; " + *variable.replacement + " takes its place";
    } else {
      ::unsetenv(variable.name.c_str());
    }
    report::warning(said);
  }
}

}  // namespace brisquel
