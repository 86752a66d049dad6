// The title bar state, its publication to the title bar page and its actions.
#include "core/app/title_bar.h"

#include <utility>

#include "core/app/app.h"
#include "core/app/main_window.h"
#include "core/app/update.h"
#include "core/base/report.h"
#include "core/base/utf8.h"
#include "core/service/navigation.h"

namespace brisquel {
namespace {

// Keeps one guarded title bar state and mirrors it to the title bar page as JSON. The hooks for
// loads, titles, focus, theme and updates pass a small change to update_title_bar, which compares
// the form before and after and sends a script when they differ. In the other direction, the page
// reads the whole state with one command and triggers window or history actions with another.
Json optional_text(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

// Without a usable service address no page counts as the service's, so title_bar_page_load then
// treats each address as foreign.
bool is_service_page(const std::string& address) {
  auto service = service_address();
  return service && is_page_of(*service, address);
}

}  // namespace

TitleBarState initial_title_bar_state(const UiStrings& s) {
  TitleBarState state;
  state.labels =
      TitleBarLabels{std::string(s.home),     std::string(s.back),         std::string(s.forward),
                     std::string(s.reload),   std::string(s.minimize),     std::string(s.maximize),
                     std::string(s.restore),  std::string(s.close),        std::string(s.update),
                     std::string(s.updating), std::string(s.update_failed)};
  return state;
}

std::string title_bar_json(const TitleBarState& state) {
  const TitleBarLabels& l = state.labels;
  Json labels = {{"home", l.home},
                 {"back", l.back},
                 {"forward", l.forward},
                 {"reload", l.reload},
                 {"minimize", l.minimize},
                 {"maximize", l.maximize},
                 {"restore", l.restore},
                 {"close", l.close},
                 {"update", l.update},
                 {"updating", l.updating},
                 {"updateFailed", l.update_failed}};
  Json json = {{"title", state.title},
               {"dark", state.dark ? Json(*state.dark) : Json(nullptr)},
               {"background", optional_text(state.background)},
               {"maximized", state.maximized},
               {"focused", state.focused},
               {"loading", state.loading},
               {"update", optional_text(state.update)},
               {"updating", state.updating},
               {"updateFailed", state.update_failed},
               {"canGoBack", state.can_go_back},
               {"canGoForward", state.can_go_forward},
               {"labels", std::move(labels)}};
  // Texts from pages are UTF-8; a stray invalid byte must not stop publication.
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The JSON stands in the script as a JavaScript literal. The && makes the call do nothing while
// the page has not yet defined titleBar; such a page can still fetch the state through
// title_bar_state_command.
std::string title_bar_script(const std::string& json) {
  return "window.titleBar && window.titleBar.apply(" + json + ")";
}

// "rgb(10, 20, 30)" passes with 15 bytes; "red;" fails at the semicolon. Quotes, backslashes and
// bytes outside ASCII fail too.
bool theme_background_accepted(std::string_view text) {
  if (text.empty() || text.size() > 40) return false;
  for (char c : text) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && std::string_view(" #(),.%").find(c) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

void update_title_bar(App& app, const std::function<void(TitleBarState&)>& change) {
  auto publishes = app.title_bar.with([&](TitleBarState& state) {
    const std::string before = title_bar_json(state);
    change(state);
    std::string after = title_bar_json(state);
    if (after == before) return false;
    // Overwrites a form still waiting: if B and C arrive while A is being sent, the page gets A
    // and then C.
    state.publication.waiting = std::move(after);
    if (state.publication.underway) return false;  // that caller sends it next
    state.publication.underway = true;
    return true;
  });
  // An unusable lock gives no value and counts as nothing to publish.
  if (!publishes.value_or(false)) return;
  for (;;) {
    // Taking the form and clearing underway share one hold of the lock. Were they apart, a change
    // made in between could leave its form waiting with no caller to send it.
    auto next = app.title_bar.with([](TitleBarState& state) {
      auto form = std::exchange(state.publication.waiting, std::nullopt);
      if (!form) state.publication.underway = false;
      return form;
    });
    if (!next || !*next) return;
    // The form is dropped when there is no view, but the loop goes round again so that underway
    // gets cleared. Returning here would leave it set and block later publications.
    if (!app.platform.webview_exists(kTitleBarView)) continue;
    report::ignored("cannot publish the title bar state",
                    app.platform.webview_eval(kTitleBarView, title_bar_script(**next)));
  }
}

void enable_history_buttons(App& app) {
  if (!app.platform.webview_exists(kContentView)) return;
  update_title_bar(app, [](TitleBarState& s) {
    s.can_go_back = true;
    s.can_go_forward = true;
  });
}

// Loading follows the load event. A page outside the service also loses the theme the service
// reported, so its colours don't linger over another site.
void title_bar_page_load(App& app, const std::string& address, PageLoad load) {
  const bool foreign = !is_service_page(address);
  update_title_bar(app, [&](TitleBarState& s) {
    s.loading = load == PageLoad::Started;
    if (foreign) {
      s.dark.reset();
      s.background.reset();
    }
  });
  if (load == PageLoad::Finished) enable_history_buttons(app);
}

void title_bar_title_changed(App& app, const std::string& title) {
  // Trimmed before it is cut, so leading white space does not use up the 160 allowed. A title of
  // nothing but white space keeps the previous one.
  std::string cleaned = utf8::truncate(utf8::trim(title), kTitleMaxChars);
  if (cleaned.empty()) return;
  update_title_bar(app, [&](TitleBarState& s) { s.title = cleaned; });
  enable_history_buttons(app);
}

void title_bar_focus_changed(App& app, bool focused) {
  update_title_bar(app, [&](TitleBarState& s) { s.focused = focused; });
}

void title_bar_maximized_changed(App& app, bool maximized) {
  update_title_bar(app, [&](TitleBarState& s) { s.maximized = maximized; });
}

// A refused colour clears the old background but still sets dark, so a stale colour is not paired
// with the new theme.
void title_bar_theme_report(App& app, bool dark, const std::string& background) {
  update_title_bar(app, [&](TitleBarState& s) {
    s.dark = dark;
    if (theme_background_accepted(background)) {
      s.background = background;
    } else {
      s.background.reset();
    }
  });
}

// A new offer also ends the updating and failed marks, which belonged to an earlier attempt.
void title_bar_update_offered(App& app, const std::string& version) {
  update_title_bar(app, [&](TitleBarState& s) {
    s.update = version;
    s.updating = false;
    s.update_failed = false;
  });
}

// Takes the form under the lock and parses it after release. An unusable lock answers null rather
// than an error.
CommandAnswer title_bar_state_command(App& app) {
  auto json = app.title_bar.with([](TitleBarState& s) { return title_bar_json(s); });
  if (!json) return Json(nullptr);
  return read_json(*json);
}

CommandAnswer title_bar_command(App& app, const std::string& action) {
  Platform& p = app.platform;
  if (!p.window_exists(kMainWindow)) return fail("no window");
  if (!p.webview_exists(kContentView)) return fail("no content");

  // Stays a success for "update", which has no status of its own to report.
  Status outcome;
  bool focus_content = true;
  if (action == "home") {
    auto service = service_address();
    outcome = service ? p.webview_navigate(kContentView, service->href())
                      : Status{fail(service.reason())};
  } else if (action == "back") {
    outcome = p.webview_eval(kContentView, "history.back()");
  } else if (action == "forward") {
    outcome = p.webview_eval(kContentView, "history.forward()");
  } else if (action == "reload") {
    outcome = p.webview_reload(kContentView);
  } else if (action == "minimize") {
    outcome = p.window_minimize(kMainWindow);
  } else if (action == "toggle-maximize") {
    auto maximized = p.window_is_maximized(kMainWindow);
    // When the maximized state cannot be read, the window is maximized.
    outcome =
        maximized && *maximized ? p.window_unmaximize(kMainWindow) : p.window_maximize(kMainWindow);
  } else if (action == "close") {
    outcome = p.window_close(kMainWindow);
    focus_content = false;
  } else if (action == "drag") {
    outcome = p.window_start_drag(kMainWindow);
    focus_content = false;
  } else if (action == "update") {
    open_update_page(app);
  } else {
    return fail("unknown action " + action);
  }
  // Runs even when the action failed; the action's own error is returned afterwards, and a failed
  // focus is merely logged. Close and drag skip it.
  if (focus_content) report::ignored("cannot focus the page", p.webview_focus(kContentView));
  if (!outcome) return Error{outcome.error()};
  return Json(nullptr);
}

}  // namespace brisquel
