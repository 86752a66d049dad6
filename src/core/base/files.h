// Small, careful file access for the client's own files in its configuration
// directory: reads that never hang or balloon on a strange file, writes that
// never leave a half-written file behind, and the XDG directory rules.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/result.h"

namespace brisquel {

// The process environment, as a seam for tests.
struct Environment {
  std::function<std::optional<std::string>(const std::string& name)> get;
  // The home directory of the user's account in the password database.
  std::function<std::optional<std::string>()> password_home;

  static Environment process();
};

// The user's home: HOME when set and non-empty, else the password
// database's home; nothing when neither is known.
std::optional<std::string> home_directory(const Environment& env);

// The user's configuration base directory: XDG_CONFIG_HOME when set,
// non-empty and absolute; else HOME/.config (HOME when set and non-empty,
// else the password database's home); nothing when no home is known.
std::optional<std::string> config_base_directory(const Environment& env);
// The same rules for the data and cache directories (XDG_DATA_HOME with
// .local/share, XDG_CACHE_HOME with .cache).
std::optional<std::string> data_base_directory(const Environment& env);
std::optional<std::string> cache_base_directory(const Environment& env);

// The client's configuration directory: the identifier inside the base.
std::optional<std::string> config_directory(const Environment& env);
// A file of the client's in its configuration directory, beside settings.json.
std::optional<std::string> config_file_path(const Environment& env, std::string_view name);

// Reads a whole regular file of at most max_bytes. Refuses directories,
// FIFOs, devices and larger files without blocking on them.
Result<std::string> read_regular_file(const std::string& path, std::size_t max_bytes = 1 << 20);
// The same, with nothing when there is no file at path.
Result<std::optional<std::string>> read_file_if_present(const std::string& path,
                                                        std::size_t max_bytes);

// Creates a directory and its missing parents (mode 0700). An existing
// directory is fine; anything else in the way fails.
Status make_directories(const std::string& dir);

// Writes bytes through a temporary file in the same directory, flushed to
// disk and renamed over the old file, so a crash leaves the old or the new
// content, never a mix. Creates missing parent directories first. The file
// is made private to the user; when that fails it is still written, and the
// failure logged, since the user's choice outweighs its mode. A
// symbolic link is written through: the file it names is replaced (or
// created, for a dangling link) and the link stays.
Status write_file_atomically(const std::string& path, const std::string& bytes);

}  // namespace brisquel
