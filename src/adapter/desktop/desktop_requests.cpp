// The logic's requests of the desktop: the tray icon, notifications, the
// launcher badge and the default browser, each over the session bus or GIO
// without waiting for an answer.
#include "adapter/platform/gtk_platform.h"
#include "adapter/platform/platform_objects.h"
#include "core/base/report.h"

namespace brisquel::adapter {

Status GtkPlatform::create_tray(const TraySpec& desc) {
  return on_ui<Status>([&]() -> Status {
    if (trays_.count(desc.id)) return fail("a tray icon " + desc.id + " exists");
    GDBusConnection* bus = session_bus();
    if (!bus) return fail("no session bus for the tray icon");
    auto tray = StatusNotifierTray::create(bus, desc);
    if (!tray) return tray.error();
    trays_[desc.id] = std::move(*tray);
    return {};
  });
}

bool GtkPlatform::tray_exists(const std::string& id) {
  return on_ui<bool>([&] { return trays_.count(id) > 0; });
}

Status GtkPlatform::tray_set_tooltip(const std::string& id, const std::string& text) {
  return on_ui<Status>([&]() -> Status {
    auto it = trays_.find(id);
    if (it == trays_.end()) return fail("no tray icon " + id);
    return it->second->set_tooltip(text);
  });
}

Status GtkPlatform::tray_set_menu(const std::string& id, const Menu& menu) {
  return on_ui<Status>([&]() -> Status {
    auto it = trays_.find(id);
    if (it == trays_.end()) return fail("no tray icon " + id);
    return it->second->set_menu(menu);
  });
}

Status GtkPlatform::window_set_badge(const std::string& label, std::uint32_t count) {
  return on_ui<Status>([&]() -> Status {
    if (!find_window(label)) return no_window(label);
    if (!badge_) {
      GDBusConnection* bus = session_bus();
      if (!bus) return fail("no session bus");
      badge_ = std::make_unique<LauncherBadge>(bus);
    }
    return badge_->set_count(count);
  });
}

void GtkPlatform::open_external(const std::string& address) {
  ui_.post([this, address] {
    // A launch context of the windows' display asks it for a token (an
    // xdg-activation token on Wayland, a startup id with the user's time on
    // X11) that lets the browser take the focus.
    GdkDisplay* display = windows_.empty()
                              ? gdk_display_get_default()
                              : gtk_widget_get_display(windows_.begin()->second->widget.get());
    GObjectPtr<GdkAppLaunchContext> launch;
    if (display) {
      launch = GObjectPtr<GdkAppLaunchContext>::adopt(gdk_display_get_app_launch_context(display));
    } else {
      report::debug("no display to hand the opened application a token");
    }
    // Asynchronous: a browser that is slow to start, or missing, never holds
    // up the window. Its failure is only written down.
    g_app_info_launch_default_for_uri_async(
        address.c_str(), G_APP_LAUNCH_CONTEXT(launch.get()), nullptr,
        [](GObject*, GAsyncResult* result, gpointer) noexcept {
          ErrorPtr error;
          g_app_info_launch_default_for_uri_finish(result, out(error));
          if (error) report::debug(std::string("cannot open an address: ") + error->message);
        },
        nullptr);
  });
}

void GtkPlatform::show_notification(const std::string& title, const std::string& body) {
  ui_.post([this, title, body] {
    if (!notifier_) {
      GDBusConnection* bus = session_bus();
      if (!bus) {
        report::debug("no session bus for a notification");
        return;
      }
      notifier_ = std::make_unique<DesktopNotifier>(bus);
    }
    notifier_->notify(title, body);
  });
}

}  // namespace brisquel::adapter
