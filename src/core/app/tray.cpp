// The tray icon's menu, tooltip and clicks.
#include "core/app/tray.h"

#include <string>

#include "core/app/app.h"
#include "core/app/main_window.h"
#include "core/app/settings.h"
#include "core/app/update.h"
#include "core/base/report.h"
#include "core/service/packaged.h"
#include "core/texts/texts.h"

namespace brisquel {

// Builds the tray icon's menu, hooks its events up and routes them to the window, the settings,
// the update page or quitting. The ids given to the items here are the ones handle_tray_menu_event
// compares, so the two must change together. An update offer rebuilds the whole menu with a fifth
// item on top, reading keep_running afresh so the check mark shows the current value.
Menu build_tray_menu(App& app, const std::optional<std::string>& version) {
  const UiStrings& s = ui_strings(app.env);
  Menu menu{
      {MenuItem::Kind::Plain, "open", std::string(s.tray_open)},
      {MenuItem::Kind::Check, "keep-running", std::string(s.tray_keep_running), true,
       keep_running_setting(app.settings)},
      {MenuItem::Kind::Separator, "", ""},
      {MenuItem::Kind::Plain, "quit", std::string(s.tray_quit)},
  };
  if (version) {
    menu.insert(menu.begin(), MenuItem{MenuItem::Kind::Plain, "update",
                                       fill_template(s.tray_update, "{version}", *version)});
  }
  return menu;
}

Status create_tray(App& app) {
  TraySpec desc;
  desc.id = kTrayId;
  desc.icon = default_window_icon();
  desc.tooltip = std::string(kProductName);
  desc.menu = build_tray_menu(app, std::nullopt);
  desc.menu_on_left_click = false;
  // Both callbacks hold app by reference, so it must outlive the tray icon.
  desc.on_menu = [&app](const std::string& id) { handle_tray_menu_event(app, id); };
  desc.on_icon_event = [&app](const TrayIconEvent& event) { handle_tray_icon_event(app, event); };
  return app.platform.create_tray(desc);
}

// An id that matches no item does nothing.
void handle_tray_menu_event(App& app, const std::string& id) {
  if (id == "open") {
    show_main_window(app);
  } else if (id == "keep-running") {
    toggle_keep_running(app.settings, app.env);
  } else if (id == "update") {
    open_update_page(app);
  } else if (id == "quit") {
    quit_client(app);
  }
}

void handle_tray_icon_event(App& app, const TrayIconEvent& event) {
  // Acts on the release of the left button, so a press and release pair shows the window once.
  if (event.kind == TrayIconEvent::Kind::Click && event.button == MouseButton::Left &&
      !event.button_down) {
    show_main_window(app);
  }
}

void set_tray_unread(App& app, std::uint32_t count) {
  if (!app.platform.tray_exists(kTrayId)) return;
  // A count of 0 puts the plain product name back; 3 fills "{n}" in the translated text with "3".
  const std::string text =
      count == 0 ? std::string(kProductName)
                 : fill_template(ui_strings(app.env).tray_unread, "{n}", std::to_string(count));
  report::ignored("cannot set the tray tooltip", app.platform.tray_set_tooltip(kTrayId, text));
}

void replace_tray_menu(App& app, const std::string& version) {
  if (!app.platform.tray_exists(kTrayId)) return;
  report::ignored("cannot replace the tray menu",
                  app.platform.tray_set_menu(kTrayId, build_tray_menu(app, version)));
}

}  // namespace brisquel
