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
// The shortest time between two badge updates, in microseconds.
constexpr gint64 kBadgeInterval = 100 * 1000;

}  // namespace

LauncherBadge::LauncherBadge(GDBusConnection* bus) : bus_(bus) {}

LauncherBadge::~LauncherBadge() {
  if (timer_) g_source_remove(timer_);
}

// A page may report its count on every message; docks need the count, not
// every report. An unchanged count is not sent again, and changes closer
// together than the interval are sent as one, the latest, at its end.
Status LauncherBadge::set_count(std::uint32_t count) {
  if (!bus_ || g_dbus_connection_is_closed(bus_)) return fail("no session bus for the badge");
  pending_ = count;
  if (timer_) return {};
  if (sent_ == count) return {};
  const gint64 since = g_get_monotonic_time() - sent_at_;
  if (!sent_ || since >= kBadgeInterval) return send(count);
  timer_ = g_timeout_add(
      static_cast<guint>((kBadgeInterval - since + 999) / 1000),
      [](gpointer self) -> gboolean {
        auto* badge = static_cast<LauncherBadge*>(self);
        badge->timer_ = 0;
        if (badge->sent_ != badge->pending_ && !g_dbus_connection_is_closed(badge->bus_)) {
          (void)badge->send(badge->pending_);
        }
        return G_SOURCE_REMOVE;
      },
      this);
  return {};
}

Status LauncherBadge::send(std::uint32_t count) {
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
  sent_ = count;
  sent_at_ = g_get_monotonic_time();
  return {};
}

}  // namespace brisquel::gtk
