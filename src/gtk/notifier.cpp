// Desktop notifications through org.freedesktop.Notifications. The call goes
// out without waiting for its answer: a missing or slow notification daemon
// must never hold up the user-interface thread (libnotify's show would).
#include <memory>
#include <string>

#include "core/packaged.h"
#include "core/report.h"
#include "gtk/dbus_text.h"
#include "gtk/desktop_services.h"
#include "gtk/gobject_ptr.h"

namespace brisquel::gtk {

// The Notify calls still waiting for the daemon's answer.
struct DesktopNotifier::Calls {
  int unanswered = 0;
  bool dropping = false;  // warned about dropping since the last answer
};

namespace {

void notify_answered(GObject* source, GAsyncResult* result, gpointer data) noexcept {
  std::unique_ptr<std::shared_ptr<DesktopNotifier::Calls>> calls(
      static_cast<std::shared_ptr<DesktopNotifier::Calls>*>(data));
  --(*calls)->unanswered;
  (*calls)->dropping = false;
  ErrorPtr error;
  VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, out(error)));
  if (error) report::debug(std::string("a notification was not shown: ") + error->message);
}

}  // namespace

DesktopNotifier::DesktopNotifier(GDBusConnection* bus)
    : bus_(GObjectPtr<GDBusConnection>::ref(bus)), calls_(std::make_shared<Calls>()) {}

DesktopNotifier::~DesktopNotifier() = default;

void DesktopNotifier::notify(const std::string& title, const std::string& body) {
  if (!bus_ || g_dbus_connection_is_closed(bus_.get())) {
    report::debug("no session bus for a notification");
    return;
  }
  if (calls_->unanswered >= kMaxUnanswered) {
    if (!calls_->dropping) {
      report::warning("the notification service does not answer: notifications are dropped");
      calls_->dropping = true;
    }
    return;
  }
  // The desktop entry names the application, so the desktop lists the
  // notification under the client's own name and icon.
  const std::string entry(kDesktopEntryId);
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(entry.c_str()));
  const std::string summary = dbus_text(title);
  const std::string text = dbus_text(body);
  GVariant* args =
      g_variant_new("(susss@asa{sv}i)", std::string(kProductName).c_str(), 0u, entry.c_str(),
                    summary.c_str(), text.c_str(), g_variant_new_strv(nullptr, 0), &hints, -1);
  ++calls_->unanswered;
  g_dbus_connection_call(bus_.get(), "org.freedesktop.Notifications",
                         "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                         "Notify", args, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                         notify_answered, new std::shared_ptr<Calls>(calls_));
}

}  // namespace brisquel::gtk
