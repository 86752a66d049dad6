// The XDG base directory variables a process may trust. The rules allow only
// absolute paths in them; a relative one would have every library that reads
// it (the spell checker, the engine, GLib) write below whatever directory the
// client happened to be started in. Such values are dropped from the process
// environment before any library reads them, so that all fall back to the
// defaults together.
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
  std::string name;
  std::string value;
  std::optional<std::string> replacement;
  std::string why;  // empty: it is not an absolute path
  bool operator==(const UnusableVariable&) const = default;
};

// The unusable variables in a fixed order.
std::vector<UnusableVariable> unusable_base_directory_variables(const Environment& env);

// Unsets or replaces those variables in this process and logs each one.
// Must run before anything reads them: first thing in main, before the
// toolkit or any thread starts (GLib keeps the first answer it reads).
void drop_unusable_base_directory_variables();

}  // namespace brisquel
