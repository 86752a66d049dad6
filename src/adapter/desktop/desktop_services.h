// Desktop services spoken directly over the session bus with GDBus: the
// tray's StatusNotifierItem with its com.canonical.dbusmenu menu, desktop
// notifications, and the launcher's count badge. None of them blocks the
// user-interface thread.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "adapter/platform/gobject_ptr.h"
#include "core/app/platform.h"
#include "core/base/result.h"
#include "core/base/throttle.h"

namespace brisquel::adapter {

// The tray icon: a StatusNotifierItem registered with the
// org.kde.StatusNotifierWatcher, again whenever a watcher (re)appears.
// On the bus it is org.kde.StatusNotifierItem-<pid>-1 at /StatusNotifierItem
// with Id "brisquel" (TraySpec::id stays the client's own look-up key) and
// its menu at /MenuBar. A host's Activate is a left click released,
// SecondaryActivate a middle click; menu_on_left_click becomes ItemIsMenu.
// Everything runs on the thread of the default main context.
class StatusNotifierTray {
 public:
  virtual ~StatusNotifierTray() = default;
  // Fails only when the item cannot be exported on the bus at all. `bus`
  // must be the shared session-bus connection (g_bus_get): the menu library
  // exports itself there, and hosts look for both under one bus name.
  static Result<std::unique_ptr<StatusNotifierTray>> create(GDBusConnection* bus,
                                                            const TraySpec& desc);
  virtual Status set_tooltip(const std::string& text) = 0;
  virtual Status set_menu(const Menu& menu) = 0;
};

// org.freedesktop.Notifications.Notify, sent asynchronously; the answer is
// never awaited. A daemon that answers slowly or never cannot make the
// client grow without bound: at most `open` calls wait for an answer, later
// notifications wait their turn in a queue of `waiting`, and once that is
// full further ones are dropped, with a warning, until answers come back.
class DesktopNotifier {
 public:
  struct Limits {
    int open = 64;
    // Room for a page's burst: every notification of a burst is shown.
    std::size_t waiting = 16384;
  };

  explicit DesktopNotifier(GDBusConnection* bus);
  DesktopNotifier(GDBusConnection* bus, Limits limits);
  ~DesktopNotifier();
  DesktopNotifier(const DesktopNotifier&) = delete;
  DesktopNotifier& operator=(const DesktopNotifier&) = delete;
  void notify(const std::string& title, const std::string& body);

  // The calls still open and the queue, shared with the answers, which may
  // come after the notifier is gone.
  struct Calls;

 private:
  std::shared_ptr<Calls> calls_;
};

// com.canonical.Unity.LauncherEntry "Update" signals for the client's
// desktop entry: a count shown when above 0, hidden at 0.
class LauncherBadge {
 public:
  explicit LauncherBadge(GDBusConnection* bus);
  LauncherBadge(const LauncherBadge&) = delete;
  LauncherBadge& operator=(const LauncherBadge&) = delete;
  Status set_count(std::uint32_t count);

 private:
  Status send(std::uint32_t count);
  static gboolean interval_over(gpointer self) noexcept;

  GObjectPtr<GDBusConnection> bus_;
  std::optional<std::uint32_t> sent_;
  std::uint32_t pending_ = 0;
  Throttle throttle_;
  SourceId timer_;
};

}  // namespace brisquel::adapter
