// The title bar state: everything a drawn title bar shows, kept current from
// page loads, titles, focus, the maximized state, the site's theme and update
// offers, and published to the `title-bar` web view only when its JSON form
// changed byte for byte.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/app/platform.h"
#include "core/service/commands.h"
#include "core/texts/texts.h"

namespace brisquel {

struct App;

struct TitleBarLabels {
  std::string home, back, forward, reload, minimize, maximize, restore, close, update, updating,
      update_failed;
};

struct TitleBarState {
  std::string title{"brisquel"};
  std::optional<bool> dark;
  std::optional<std::string> background;
  bool maximized = false;
  bool focused = true;
  bool loading = true;
  std::optional<std::string> update;
  bool updating = false;
  bool update_failed = false;
  bool can_go_back = false;
  bool can_go_forward = false;
  TitleBarLabels labels;

  // Not part of the JSON form: the publication, handed over outside the lock
  // (the platform may wait for the user-interface thread, which may itself
  // be waiting for this lock). One caller at a time publishes; a change made
  // meanwhile leaves its form here and that caller hands it over next, so
  // the page receives the forms in the order of the changes and ends with
  // the latest.
  struct Publication {
    std::optional<std::string> waiting;  // the latest changed form not yet handed over
    bool underway = false;               // a caller is handing forms over
  } publication;
};

inline constexpr std::size_t kTitleMaxChars = 160;

TitleBarState initial_title_bar_state(const UiStrings& strings);
// The compact JSON form: every key, always, in order, labels nested, UTF-8 as is.
std::string title_bar_json(const TitleBarState& state);
// The script that hands a JSON form to the page's titleBar.apply.
std::string title_bar_script(const std::string& json);
// Whether a site colour may enter the state (1 to 40 bytes of ASCII letters,
// digits, space and "#(),.%").
bool theme_background_accepted(std::string_view text);

// The one way to change the state: publishes when the JSON form changed.
// Changes from several threads at once may have their forms merged into the
// latest one; never is an older form sent after a newer one.
void update_title_bar(App& app, const std::function<void(TitleBarState&)>& change);
// Marks the history buttons usable (canGoBack and canGoForward true) once the
// `content` web view exists. It asks the web view nothing, and nothing sets
// them back: a drawn title bar leaves back and forward to the page's own
// history, which answers harmlessly when there is nowhere to go.
void enable_history_buttons(App& app);

// Hooks of the main window and the `content` web view.
void title_bar_page_load(App& app, const std::string& address, PageLoad load);
void title_bar_title_changed(App& app, const std::string& title);
void title_bar_focus_changed(App& app, bool focused);
void title_bar_maximized_changed(App& app, bool maximized);
// Writers from the site bridge and the update offers.
void title_bar_theme_report(App& app, bool dark, const std::string& background);
void title_bar_update_offered(App& app, const std::string& version);

// The two commands of the title bar page.
CommandAnswer title_bar_state_command(App& app);
CommandAnswer title_bar_command(App& app, const std::string& action);

}  // namespace brisquel
