// The preferences at work: read once at start, judged at each use (quiet
// hours by the wall clock), and the content view muted while quiet when the
// user asked for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/app/preferences.h"
#include "core/base/clock.h"
#include "core/service/notification_content.h"
#include "core/web/dictionary_names.h"

namespace brisquel {

struct App;

// User-interface thread only.
struct PreferencesState {
  Preferences values;
  WallClock wall_clock = system_wall_clock();
  std::string time_zone;  // an IANA identifier; empty: the local zone
  // The binary installed by the package or cmake --install; the autostart
  // entry names it when it is there.
  std::string installed_binary;
  bool muted = false;  // what the content view was last told
  // The installed spelling dictionaries, as found at start-up; those in
  // force (what the engine was last told); and the window's list of them,
  // named once when first shown.
  std::vector<std::string> dictionaries;
  std::vector<std::string> spelling;
  std::optional<std::vector<ShownDictionary>> shown_dictionaries;
};

inline constexpr const char* kQuietWake = "quiet-hours";

// Reads preferences.json (the defaults when it is missing or not ours).
void load_user_preferences(App& app);
std::int64_t wall_seconds(App& app);
bool quiet_now(App& app);
// The site notification as the user wants it shown.
ShownNotification site_notification(App& app, const std::string& title, const std::string& body);
// Mutes or unmutes the content view for quiet hours, and asks to be woken
// when they end (and every minute until then: see kQuietRecheckSeconds).
void follow_quiet_hours(App& app);

// True when one argument is exactly "--preferences".
bool asks_for_preferences(const std::vector<std::string>& args);

}  // namespace brisquel
