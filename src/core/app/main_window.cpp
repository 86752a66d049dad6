// The main window: creation, fitting the web view, close requests, showing; see
// main_window.h.
#include "core/app/main_window.h"

#include <algorithm>

#include "core/app/app.h"
#include "core/app/find_in_page.h"
#include "core/app/memory_limit.h"
#include "core/app/page_drop.h"
#include "core/app/page_keys.h"
#include "core/app/page_permissions.h"
#include "core/app/page_recovery.h"
#include "core/app/preferences_window.h"
#include "core/app/settings.h"
#include "core/app/title_bar.h"
#include "core/base/report.h"
#include "core/service/bridge.h"
#include "core/service/navigation.h"
#include "core/service/packaged.h"
#include "core/texts/preferences_texts.h"
#include "core/web/dropped_files.h"

namespace brisquel {

// Builds the main window with its web view and wires their events to the parts of the client that
// handle them, then keeps the page fitted to the window. The window is created before the view,
// which names it as its parent, and the layout comes last, once both exist. Most callbacks hold a
// reference to app, so app has to outlive the window and the view. Later events arrive at
// handle_window_event, which lays out again on a resize and decides whether a close hides the
// window or is allowed.
Status create_main_window(App& app, bool start_in_background) {
  auto service = service_address();
  if (!service) return service.error();

  WindowSpec window;
  window.label = kMainWindow;
  window.title = std::string(kProductName);
  window.inner_size = kInitialInnerSize;
  window.min_inner_size = kMinimumInnerSize;
  window.resizable = true;
  window.decorated = true;
  window.visible = !start_in_background;
  window.icon = default_window_icon();
  window.on_event = [&app](const WindowEvent& event) {
    return handle_window_event(app, kMainWindow, event);
  };
  // The window memory takes part at both ends: it answers here where the window goes, and
  // on_report below feeds it what the window reports.
  window.place = [&app](const DisplayFacts& display) {
    return app.window_memory.place(kMainWindow, kInitialInnerSize, display);
  };
  window.on_report = [&app](const WindowReport& report) {
    app.window_memory.report(kMainWindow, report);
  };
  if (auto created = app.platform.create_window(window); !created) return created;

  WebViewSpec view;
  view.label = kContentView;
  view.parent_window = kMainWindow;
  view.start_address = service->href();
  // The view starts at the size the window has now (a remembered one, maybe),
  // so that its first frame is drawn at the size it is shown at.
  const Size inner = app.platform.window_inner_size(kMainWindow).value_or(kInitialInnerSize);
  view.bounds = Rect{0, 0, inner.width, inner.height};
  const std::string origin = url::origin_of(*service).serialize();
  view.init_script = bridge_script(origin) + dropped_files_guard_script(origin);
  // The decision keeps its own copy of the service address.
  view.on_navigation = [&app, service = *service](const url::Url& address) {
    return decide_navigation(service, address, app.platform);
  };
  view.on_new_window = [&app](const url::Url& address) {
    decide_new_window(address, app.platform);
  };
  view.on_page_load = [&app](const std::string& address, PageLoad load) {
    title_bar_page_load(app, address, load);
    // Only a finished load searches again, when the new document is there to be searched.
    if (load == PageLoad::Finished) find_page_loaded(app);
  };
  view.on_title = [&app](const std::string& title) { title_bar_title_changed(app, title); };
  // Filled before the web view is created, so that it is in place when the first recovery event
  // comes.
  app.recovery.emplace(app.clock);
  view.on_recovery = [&app](const RecoveryEvent& event) { return page_recovery_event(app, event); };
  // Has to come before the next line, which reads app.zoom.percent; the view then starts at that
  // zoom instead of changing after its first frame.
  load_page_zoom(app);
  view.zoom_factor = zoom_factor(app.zoom.percent);
  view.on_key = [&app](const KeyPress& press, KeyMoment moment) {
    return page_key(app, press, moment);
  };
  view.on_find = [&app](const FindResult& result) { find_result(app, result); };
  view.on_key_released = [&app](const KeyPress& press) { page_key_released(app, press); };
  view.on_wheel = [&app](const WheelStep& step) { return page_wheel(app, step); };
  view.on_files_dropped = [&app](const std::vector<std::string>& paths, double x, double y) {
    page_files_dropped(app, paths, x, y);
  };
  view.on_permission_request = [&app](const PermissionAsked& asked) {
    page_permission_request(app, asked);
  };
  view.on_question_answered = [&app](QuestionAnswer answer) {
    page_question_answered(app, answer);
  };
  view.on_document_gone = [&app] { page_document_gone(app); };
  view.on_context_menu = [](const std::vector<MenuAction>& entries) {
    return filter_context_menu(entries);
  };
  view.client_menu_entries = [&app](std::size_t kept) {
    std::vector<ClientMenuEntry> entries;
    for (auto& [id, text] :
         client_menu_entries(kept, std::string(preferences_texts(app.env).title))) {
      // The id given here comes back in on_client_menu_entry, which compares it with
      // kPreferencesMenuEntry.
      entries.push_back({id, text});
    }
    return entries;
  };
  view.on_client_menu_entry = [&app](const std::string& id) {
    if (id == kPreferencesMenuEntry) open_preferences(app);
  };
  // The callback below dereferences this optional, so it must be filled before the view can report
  // an ended process.
  app.content_crashes.emplace(app.clock);
  view.on_web_process_ended = [&app](WebProcessEnd end) {
    report_web_process_end(kContentView, end);
    const auto pause = reload_after_end(*app.content_crashes, end);
    if (pause)
      report::debug("the content view reloads in " + std::to_string(pause->count()) + " ms");
    return pause;
  };
  if (auto created = app.platform.create_webview(view); !created) return created;

  // Needs the view to exist, as the layout skips the page otherwise. It also brings the title bar
  // up to date with whether the window is maximized.
  layout_main_window(app);
  report::ignored("cannot focus the page", app.platform.webview_focus(kContentView));
  return {};
}

// Safe to call again at any time, since it works from the sizes the platform gives now. When the
// window's size is unknown, everything stays as it was.
void layout_main_window(App& app) {
  Platform& p = app.platform;
  auto size = p.window_inner_size(kMainWindow);
  if (!size) return;
  if (p.webview_exists(kContentView)) {
    // The find bar, while open, sits above the page.
    const std::uint32_t top = std::min(place_find_bar_at(app, size->width), size->height);
    report::ignored("cannot fit the page to the window",
                    p.webview_set_bounds(kContentView, Rect{0, static_cast<std::int32_t>(top),
                                                            size->width, size->height - top}));
  }
  // An unknown answer counts as not maximized.
  title_bar_maximized_changed(app, p.window_is_maximized(kMainWindow).value_or(false));
}

CloseDecision handle_window_event(App& app, const std::string& /*label: only main exists*/,
                                  const WindowEvent& event) {
  // Events can come while the window has no web view yet, as during its creation; there is nothing
  // to lay out then, and a close goes through.
  if (!app.platform.webview_exists(kContentView)) return CloseDecision::Allow;
  switch (event.kind) {
    case WindowEventKind::Resized:
    case WindowEventKind::ScaleFactorChanged:
      layout_main_window(app);
      break;
    case WindowEventKind::CloseRequested:
      // Without a session bus there is no tray to come back from: a close ends.
      if (app.session_bus_lost) return CloseDecision::Allow;
      // With this setting on, a close only hides the window and the refusal keeps it, with its
      // page, for show_main_window to bring back. With it off, the close falls through to Allow.
      if (keep_running_setting(app.settings)) {
        report::ignored("cannot hide the window", app.platform.window_hide(kMainWindow));
        return CloseDecision::Refuse;
      }
      break;
    case WindowEventKind::Focused:
      title_bar_focus_changed(app, true);
      break;
    case WindowEventKind::Unfocused:
      title_bar_focus_changed(app, false);
      break;
  }
  return CloseDecision::Allow;
}

// Restores, shows, then focuses, as a minimized or hidden window cannot usefully take the
// keyboard. A step that fails is reported and the next is still tried.
void show_main_window(App& app) {
  Platform& p = app.platform;
  if (!p.window_exists(kMainWindow)) return;
  report::ignored("cannot restore the window", p.window_unminimize(kMainWindow));
  report::ignored("cannot show the window", p.window_show(kMainWindow));
  report::ignored("cannot focus the window", p.window_focus(kMainWindow));
}

// A failed query counts as no, so true means the platform confirmed both that the window is
// visible and that it has the focus.
bool main_window_focused(App& app) {
  Platform& p = app.platform;
  if (!p.window_exists(kMainWindow)) return false;
  if (!p.window_is_visible(kMainWindow).value_or(false)) return false;
  return p.window_is_focused(kMainWindow).value_or(false);
}

}  // namespace brisquel
