// Desktop notifications through org.freedesktop.Notifications. The call goes
// out without waiting for its answer: a missing or slow notification daemon
// must never hold up the user-interface thread (libnotify's show would).
#include <string>

#include "core/packaged.h"
#include "gtk/dbus_text.h"
#include "gtk/desktop_services.h"
#include "gtk/gobject_ptr.h"

namespace brisquel::gtk {
namespace {

void drop_reply(GObject* source, GAsyncResult* result, gpointer /*user_data*/) {
  GError* raw = nullptr;
  VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
  ErrorPtr error(raw);
}

}  // namespace

DesktopNotifier::DesktopNotifier(GDBusConnection* bus) : bus_(bus) {}

void DesktopNotifier::notify(const std::string& title, const std::string& body) {
  if (!bus_ || g_dbus_connection_is_closed(bus_)) return;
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
  g_dbus_connection_call(bus_, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                         "org.freedesktop.Notifications", "Notify", args, nullptr,
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, drop_reply, nullptr);
}

}  // namespace brisquel::gtk
