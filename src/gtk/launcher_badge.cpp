// The launcher's count badge as com.canonical.Unity.LauncherEntry "Update"
// signals, which docks and task managers match to the desktop entry named in
// the application URI "application://<desktop entry id>.desktop".
#include <cstdint>
#include <string>

#include "core/packaged.h"
#include "gtk/desktop_services.h"
#include "gtk/gobject_ptr.h"

namespace brisquel::gtk {
namespace {

// Listeners match on the interface and the URI, not the path; the path only
// has to be valid and the client's own.
constexpr const char* kLauncherEntryPath = "/app/brisquel/desktop/LauncherEntry";

}  // namespace

LauncherBadge::LauncherBadge(GDBusConnection* bus) : bus_(bus) {}

Status LauncherBadge::set_count(std::uint32_t count) {
  if (!bus_ || g_dbus_connection_is_closed(bus_)) return fail("no session bus for the badge");
  const std::string uri = "application://" + std::string(kDesktopEntryId) + ".desktop";
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&properties, "{sv}", "count",
                        g_variant_new_int64(static_cast<gint64>(count)));
  g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(count > 0));
  GError* raw = nullptr;
  g_dbus_connection_emit_signal(bus_, nullptr, kLauncherEntryPath,
                                "com.canonical.Unity.LauncherEntry", "Update",
                                g_variant_new("(sa{sv})", uri.c_str(), &properties), &raw);
  ErrorPtr error(raw);
  if (error) return fail(error->message);
  return {};
}

}  // namespace brisquel::gtk
