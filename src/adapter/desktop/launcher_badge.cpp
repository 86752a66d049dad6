// The launcher's count badge as com.canonical.Unity.LauncherEntry "Update"
// signals, which docks and task managers match to the desktop entry named in
// the application URI "application://<desktop entry id>.desktop".
#include <chrono>
#include <cstdint>
#include <string>

#include "adapter/desktop/desktop_services.h"
#include "adapter/platform/gobject_ptr.h"
#include "core/base/report.h"
#include "core/service/packaged.h"

namespace brisquel::adapter {
namespace {

// Listeners match on the interface and the URI, not the path; the path only
// has to be valid and the client's own.
constexpr const char* kLauncherEntryPath = "/app/brisquel/desktop/LauncherEntry";
// The shortest time between two badge updates.
constexpr std::chrono::milliseconds kBadgeInterval{100};

}  // namespace

LauncherBadge::LauncherBadge(GDBusConnection* bus)
    : bus_(GObjectPtr<GDBusConnection>::ref(bus)), throttle_(kBadgeInterval) {}

// A page may report its count on every message; docks need the count, not
// every report. An unchanged count is not sent again, and changes closer
// together than the interval are sent as one, the latest, at its end.
Status LauncherBadge::set_count(std::uint32_t count) {
  if (!bus_ || g_dbus_connection_is_closed(bus_.get())) {
    return fail("no session bus for the badge");
  }
  pending_ = count;
  if (throttle_.waiting() || sent_ == count) return {};
  auto decision = throttle_.changed();
  if (decision.kind == Throttle::Decision::Kind::Now) return send(count);
  if (decision.kind == Throttle::Decision::Kind::Later) {
    timer_ = g_timeout_add(static_cast<guint>(decision.delay.count()),
                           &LauncherBadge::interval_over, this);
  }
  return {};
}

gboolean LauncherBadge::interval_over(gpointer self) noexcept {
  auto* badge = static_cast<LauncherBadge*>(self);
  badge->timer_.fired();
  badge->throttle_.fired();
  if (badge->sent_ != badge->pending_ && !g_dbus_connection_is_closed(badge->bus_.get())) {
    report::ignored("cannot update the launcher badge", badge->send(badge->pending_));
  }
  return G_SOURCE_REMOVE;
}

Status LauncherBadge::send(std::uint32_t count) {
  const std::string uri = "application://" + std::string(kDesktopEntryId) + ".desktop";
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&properties, "{sv}", "count",
                        g_variant_new_int64(static_cast<gint64>(count)));
  g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(count > 0));
  ErrorPtr error;
  g_dbus_connection_emit_signal(bus_.get(), nullptr, kLauncherEntryPath,
                                "com.canonical.Unity.LauncherEntry", "Update",
                                g_variant_new("(sa{sv})", uri.c_str(), &properties), out(error));
  if (error) return fail(error->message);
  sent_ = count;
  throttle_.sent();
  return {};
}

}  // namespace brisquel::adapter
