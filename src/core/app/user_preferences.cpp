// The preferences at work; see user_preferences.h.
#include "core/app/user_preferences.h"

#include "core/app/app.h"
#include "core/app/preferences_window.h"
#include "core/app/quiet_hours.h"
#include "core/base/report.h"
#include "core/texts/preferences_texts.h"

namespace brisquel {

void load_user_preferences(App& app) { app.preferences.values = load_preferences(app.env); }

std::int64_t wall_seconds(App& app) {
  // The clock comes from the preferences state, so whatever is set there drives every quiet-hours
  // decision here.
  return std::chrono::duration_cast<std::chrono::seconds>(
             app.preferences.wall_clock().time_since_epoch())
      .count();
}

bool quiet_now(App& app) { return quiet_at(app.preferences.values.quiet_until, wall_seconds(app)); }

ShownNotification site_notification(App& app, const std::string& title, const std::string& body) {
  return shown_notification(app.preferences.values.notification_content, title, body,
                            preferences_texts(app.env).new_message);
}

void follow_quiet_hours(App& app) {
  PreferencesState& state = app.preferences;
  // One reading of the clock serves both the muting and the next wake, so the two cannot disagree
  // at the boundary.
  const std::int64_t now = wall_seconds(app);
  const bool mute = quiet_at(state.values.quiet_until, now) && state.values.mute_while_quiet;
  // The view is told only of a change. Without a view `muted` stays as it was, so a later call
  // still sees the difference.
  if (mute != state.muted && app.platform.webview_exists(kContentView)) {
    if (auto set = app.platform.webview_set_muted(kContentView, mute)) {
      // Recorded only on success, so after a failure the next call tries again.
      state.muted = mute;
    } else {
      report::warning(std::string(mute ? "cannot mute" : "cannot unmute") +
                      " the page: " + set.reason());
    }
  }
  // Each wake runs this function again, which asks for the next one; the chain ends when no
  // recheck is due. The callback holds `app` by reference, so `app` must outlive it.
  if (auto after = quiet_recheck_after(state.values.quiet_until, now)) {
    app.platform.wake_after(kQuietWake, static_cast<std::uint32_t>(*after), [&app] {
      follow_quiet_hours(app);
      refresh_preferences_window(app);
    });
  }
}

bool asks_for_preferences(const std::vector<std::string>& args) {
  for (const auto& arg : args) {
    if (arg == "--preferences") return true;
  }
  return false;
}

}  // namespace brisquel
