// The one user setting, whether the client keeps running hidden when its
// window is closed, and its file settings.json in the configuration directory.
// A missing, unreadable or malformed file is never an error: the defaults hold.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/base/files.h"
#include "core/base/guarded.h"
#include "core/base/result.h"

namespace brisquel {

struct Settings {
  bool keep_running = true;
};

// The full path of settings.json, or nothing when there is no configuration
// directory. Asked anew on each use.
std::optional<std::string> settings_path(const Environment& env);
std::optional<std::string> settings_path();

// Reads the file's text: one JSON value with optional JSON white space
// around it. An object's keep_running member (at most one, boolean) or an
// array's only element (boolean) gives the setting; anything else fails.
Result<Settings> parse_settings(std::string_view text);

// The settings from the file, or the defaults when there is no file or it
// cannot be read or parsed. Never creates or repairs the file.
Settings load_settings(const Environment& env);
Settings load_settings();

// The file's exact bytes: "{\n  \"keep_running\": true\n}", no final newline.
std::string serialize_settings(const Settings& settings);

// Replaces the file atomically, creating its directory when needed. A failure
// leaves the old file as it was. Without a configuration directory there is
// nothing to write and the value lives in memory: that is a success.
Status save_settings(const Settings& settings, const Environment& env);

// The current keep_running; true when the record is unusable or absent.
bool keep_running_setting(Guarded<Settings>& settings);

// Inverts keep_running and saves it, all under the lock so two toggles never
// interleave. Does nothing when the lock is unusable. A failed save keeps the
// new value for this run and logs a warning.
void toggle_keep_running(Guarded<Settings>& settings, const Environment& env);
void toggle_keep_running(Guarded<Settings>& settings);

}  // namespace brisquel
