// Dropping base directory variables that are not absolute; see
// base_directory_variables.h.
#include "core/base/base_directory_variables.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "core/base/report.h"

namespace brisquel {
namespace {

// No directory can be at path: it is a file, or lies below a file.
bool holds_no_directory(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return !S_ISDIR(st.st_mode);
  return errno == ENOTDIR;
}

// The variables whose directories the engine binds into its sandbox.
bool engine_binds_below(std::string_view name) {
  return name == "XDG_CONFIG_HOME" || name == "XDG_DATA_HOME" || name == "XDG_CACHE_HOME";
}

}  // namespace

std::vector<UnusableVariable> unusable_base_directory_variables(const Environment& env) {
  static constexpr const char* kNames[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                           "XDG_STATE_HOME", "XDG_RUNTIME_DIR"};
  std::vector<UnusableVariable> unusable;
  for (const char* name : kNames) {
    auto value = env.get(name);
    if (!value) continue;
    if (!value->empty() && value->front() == '/') {
      if (engine_binds_below(name) && holds_no_directory(*value)) {
        unusable.push_back({name, std::move(*value), std::nullopt, "cannot hold directories",
                            UnusableVariable::Scope::Engine});
      }
      continue;
    }
    std::optional<std::string> replacement;
    // The cache directory's own rules already pass over a relative
    // XDG_CACHE_HOME.
    if (std::string_view(name) == "XDG_RUNTIME_DIR") replacement = cache_base_directory(env);
    unusable.push_back({name, std::move(*value), std::move(replacement)});
  }
  // The engine's sandbox finds the compositor's socket below the runtime
  // directory only: an absolute WAYLAND_DISPLAY, the one way to name the
  // socket once the runtime directory was unusable, becomes that directory
  // and a name in it, which libwayland reads the same.
  const auto wayland = env.get("WAYLAND_DISPLAY");
  if (!unusable.empty() && unusable.back().name == "XDG_RUNTIME_DIR" && wayland &&
      wayland->size() > 1 && wayland->front() == '/' && wayland->back() != '/') {
    const std::size_t slash = wayland->rfind('/');
    unusable.back().replacement = slash == 0 ? "/" : wayland->substr(0, slash);
    unusable.push_back({"WAYLAND_DISPLAY", *wayland, wayland->substr(slash + 1),
                        "names the socket by a path while the runtime directory is unusable"});
  }
  return unusable;
}

void drop_unusable_base_directory_variables() {
  for (const auto& variable : unusable_base_directory_variables(Environment::process())) {
    if (variable.scope != UnusableVariable::Scope::Process) continue;
    std::string said = variable.name + " is ignored: \"" + variable.value + "\" " +
                       (variable.why.empty() ? "is not an absolute path" : variable.why);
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
