// The preferences window's rows, built from the preferences, the autostart
// entry and the time, and what each change does: it takes effect and is
// saved at once, with no Apply step.
#pragma once

#include <cstddef>
#include <string>

#include "core/app/platform.h"

namespace brisquel {

struct App;

// The rows' ids.
inline constexpr const char* kRowAutostart = "autostart";
inline constexpr const char* kRowNotificationContent = "notification_content";
inline constexpr const char* kRowQuietHours = "quiet_hours";
inline constexpr const char* kRowMuteWhileQuiet = "mute_while_quiet";

// The id of the context menu entry that opens the window.
inline constexpr const char* kPreferencesMenuEntry = "preferences";

PreferencesSpec preferences_spec(App& app);

// Shows the window (or brings it forward), transient for the main window
// while that is shown.
void open_preferences(App& app);
// Brings an open window's rows up to date; nothing when none is open.
void refresh_preferences_window(App& app);

void preference_changed(App& app, const std::string& row_id, std::size_t value);

}  // namespace brisquel
