// The XDG base directory variables a process may trust. The rules allow only
// absolute paths in them; a relative one would have every library that reads
// it (the spell checker, the engine, GLib) write below whatever directory the
// client happened to be started in. Such values are dropped from the process
// environment before any library reads them, so that all fall back to the
// defaults together.
#pragma once

#include <string>
#include <vector>

#include "files.h"

namespace brisquel {

// The base directory variables that are set but not absolute paths (empty,
// "relative/dir", "./dir", "~/dir"), in a fixed order, with their values.
struct UnusableVariable {
  std::string name;
  std::string value;
  bool operator==(const UnusableVariable&) const = default;
};
std::vector<UnusableVariable> unusable_base_directory_variables(const Environment& env);

// Unsets those variables in this process and logs each one. Must run before
// anything reads them: first thing in main, before the toolkit or any thread
// starts (GLib keeps the first answer it reads).
void drop_unusable_base_directory_variables();

}  // namespace brisquel
