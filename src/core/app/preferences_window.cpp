// The preferences window's rows and changes; see preferences_window.h.
#include "core/app/preferences_window.h"

#include <array>
#include <variant>

#include "core/app/app.h"
#include "core/app/autostart.h"
#include "core/app/quiet_hours.h"
#include "core/app/spelling_preference.h"
#include "core/app/user_preferences.h"
#include "core/base/report.h"
#include "core/texts/preferences_texts.h"

namespace brisquel {
namespace {

// The choices in the order the rows offer them.
constexpr std::array<NotificationContent, 3> kContents = {NotificationContent::SenderAndMessage,
                                                          NotificationContent::SenderOnly,
                                                          NotificationContent::Nothing};
// A row's value is a position in this array: preferences_spec lists its texts in the same order
// and preference_changed indexes with what comes back, so position 2 must mean UntilMorning in all
// three places. Reordering one alone would apply a different choice from the one picked.
constexpr std::array<QuietChoice, 4> kQuietChoices = {
    QuietChoice::Off, QuietChoice::OneHour, QuietChoice::UntilMorning, QuietChoice::UntilTurnedOff};

// The reverse of indexing the array. A value that is not in it gives 0, so the row still points at
// an existing choice.
template <class T, std::size_t N>
std::size_t position_of(const std::array<T, N>& values, T value) {
  for (std::size_t i = 0; i < N; ++i) {
    if (values[i] == value) return i;
  }
  return 0;
}

// Writes all preferences, not just the changed one. A failed write is only reported: the change
// stays in app.preferences.values and goes out with the next save that succeeds.
void save(App& app) {
  report::ignored("cannot save the preferences", save_preferences(app.preferences.values, app.env),
                  report::Level::Warning);
}

}  // namespace

// Builds the whole description from the current state on each call and changes none of it, so
// opening and refreshing share it and cannot disagree about the rows.
PreferencesSpec preferences_spec(App& app) {
  const PreferencesTexts& t = preferences_texts(app.env);
  const Preferences& p = app.preferences.values;
  // Read once, so the choice shown for quiet hours and the test for its subtitle rest on the same
  // moment.
  const std::int64_t now = wall_seconds(app);
  PreferencesSpec desc;
  desc.title = std::string(t.title);
  // A failed visibility query counts as not visible, which leaves the parent unset.
  if (app.platform.window_is_visible(kMainWindow).value_or(false)) desc.parent_window = kMainWindow;

  PreferenceRow autostart;
  autostart.kind = PreferenceRow::Kind::Switch;
  autostart.id = kRowAutostart;
  autostart.title = std::string(t.start_at_login);
  const Autostart state = autostart_state(app.env);
  // Everything but Off shows as on, including ByHand, where the subtitle gives the entry's path in
  // place of the usual detail.
  autostart.value = state == Autostart::Off ? 0 : 1;
  autostart.subtitle =
      state == Autostart::ByHand
          ? fill_template(t.started_by_hand, "{path}", autostart_path(app.env).value_or(""))
          : std::string(t.start_at_login_detail);
  // Without a path there is nowhere to put the entry, so the switch is shown but cannot be turned.
  autostart.enabled = autostart_path(app.env).has_value();
  desc.groups.push_back({std::string(t.startup_group), {autostart}});

  PreferenceRow content;
  content.kind = PreferenceRow::Kind::Choice;
  content.id = kRowNotificationContent;
  content.title = std::string(t.shown);
  // Same order as kContents, since the position picked here is looked up there.
  content.choices = {std::string(t.shown_sender_and_message), std::string(t.shown_sender_only),
                     std::string(t.shown_nothing)};
  content.value = position_of(kContents, p.notification_content);

  PreferenceRow quiet;
  quiet.kind = PreferenceRow::Kind::Choice;
  quiet.id = kRowQuietHours;
  quiet.title = std::string(t.quiet_hours);
  quiet.choices = {std::string(t.quiet_off), std::string(t.quiet_one_hour),
                   std::string(t.quiet_until_morning), std::string(t.quiet_until_turned_off)};
  // Only the end is stored, not the choice that set it, so the choice is worked out from the time
  // left. UntilMorning picked at 07:30 has 1800 seconds to go and therefore shows as one hour.
  const QuietChoice shown = shown_quiet_choice(p.quiet_until, now);
  quiet.value = position_of(kQuietChoices, shown);
  // Null both when quiet hours are unset and when they last until turned off. An end already past
  // can still be stored, so the subtitle also needs the shown choice to differ from Off before it
  // names a time.
  const auto* end = p.quiet_until ? std::get_if<std::int64_t>(&*p.quiet_until) : nullptr;
  quiet.subtitle = shown != QuietChoice::Off && end
                       ? fill_template(t.quiet_until_time, "{time}",
                                       clock_time_text(*end, app.preferences.time_zone))
                       : std::string(t.quiet_detail);

  PreferenceRow mute;
  mute.kind = PreferenceRow::Kind::Switch;
  mute.id = kRowMuteWhileQuiet;
  mute.title = std::string(t.mute_while_quiet);
  mute.value = p.mute_while_quiet ? 1 : 0;
  desc.groups.push_back({std::string(t.notifications_group), {content, quiet, mute}});
  if (auto spelling = spelling_group(app)) desc.groups.push_back(std::move(*spelling));

  // Holds app by reference, so app must outlive the description and any copy of this callback.
  desc.on_change = [&app](const std::string& row_id, std::size_t value) {
    preference_changed(app, row_id, value);
  };
  return desc;
}

void open_preferences(App& app) {
  report::ignored("cannot show the preferences",
                  app.platform.show_preferences(preferences_spec(app)), report::Level::Warning);
}

void refresh_preferences_window(App& app) {
  report::ignored("cannot refresh the preferences",
                  app.platform.refresh_preferences(preferences_spec(app)));
}

// Picks the branch by row id, changes the value in memory, then saves it and lets it take effect.
// The bounds checks sit in the conditions, so a position past the end, such as 4 for quiet hours,
// never indexes an array.
void preference_changed(App& app, const std::string& row_id, std::size_t value) {
  Preferences& p = app.preferences.values;
  if (row_id == kRowAutostart) {
    // Start at login has no field in Preferences, so nothing is saved here; the refresh at the end
    // reads the entry's state again and shows what really holds.
    report::ignored(
        "cannot change start at login",
        set_autostart(value != 0, autostart_program(app.preferences.installed_binary), app.env),
        report::Level::Warning);
  } else if (row_id == kRowNotificationContent && value < kContents.size()) {
    p.notification_content = kContents[value];
    save(app);
  } else if (row_id == kRowQuietHours && value < kQuietChoices.size()) {
    // The end counts from this moment, so picking one hour again starts a new hour, and Off clears
    // the stored end.
    p.quiet_until =
        quiet_end_for(kQuietChoices[value], wall_seconds(app), app.preferences.time_zone);
    save(app);
    // Gets nothing but app, so the new end must already be stored there.
    follow_quiet_hours(app);
  } else if (row_id == kRowMuteWhileQuiet) {
    p.mute_while_quiet = value != 0;
    save(app);
    follow_quiet_hours(app);
  } else if (is_spelling_row(row_id)) {
    turn_spelling_language(app, row_id, value != 0);
    save(app);
  } else {
    report::debug("unknown preference row " + row_id);
    // Nothing changed, so the refresh is skipped.
    return;
  }
  // The rows say what now holds: a subtitle with the end of quiet hours, a
  // switch that could not be turned.
  refresh_preferences_window(app);
}

}  // namespace brisquel
