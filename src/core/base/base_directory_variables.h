// The XDG base directory variables a process may trust. The rules allow only
// absolute paths in them; a relative one would have every library that reads
// it (the spell checker, the engine, GLib) write below whatever directory the
// client happened to be started in. Such values are dropped from the process
// environment before any library reads them, so that all fall back to the
// defaults together. An absolute one that names a file, or a path below one,
// is kept for the client's own files, which report what they cannot write;
// but the engine binds directories below it into the web process's sandbox,
// which then cannot start, so the engine is given GLib's default instead.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/base/files.h"

namespace brisquel {

// A base directory variable that is set but not an absolute path (empty,
// "relative/dir", "./dir", "~/dir"), and what it becomes: nothing (unset),
// or for XDG_RUNTIME_DIR the replacement GLib falls back to anyway, the
// user's cache directory, or the directory of an absolute WAYLAND_DISPLAY,
// which then becomes a name in it. Said explicitly, because GTK opens no
// Wayland display while the variable is unset.
struct UnusableVariable {
  // Process: the process's environment changes, first thing in main.
  // Engine: the environment keeps the value, and only the base directory
  // GLib works out once (which GTK and the engine use) is its default.
  enum class Scope { Process, Engine };

  std::string name;
  std::string value;
  std::optional<std::string> replacement;
  std::string why;  // empty: it is not an absolute path
  Scope scope = Scope::Process;
  bool operator==(const UnusableVariable&) const = default;
};

// The unusable variables in a fixed order; those of Engine scope are looked
// up in the file system.
std::vector<UnusableVariable> unusable_base_directory_variables(const Environment& env);

// Unsets or replaces the variables of Process scope in this process and logs
// each one.
// Must run before anything reads them: first thing in main, before the
// toolkit or any thread starts (GLib keeps the first answer it reads).
void drop_unusable_base_directory_variables();

}  // namespace brisquel
