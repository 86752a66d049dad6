// The settings portal's org.freedesktop.appearance color-scheme: read with
// ReadOne (Read on portals older than it), followed through SettingChanged,
// and applied to GTK's prefer-dark setting. What the value means is the
// logic's (dark_preference); this file does the D-Bus and GTK part.
#include "adapter/desktop/color_scheme_portal.h"

#include <gtk/gtk.h>

#include <string>

#include "adapter/desktop/bus_subscription.h"
#include "adapter/platform/gobject_ptr.h"
#include "core/app/color_scheme.h"
#include "core/base/report.h"

namespace brisquel::adapter {
namespace {

// Turns the desktop's colour-scheme answer into one GTK boolean. The first read and later change
// signals arrive by separate callbacks, but both unwrap their value with portal_value and end in
// apply, the only place that writes the GTK setting. The callbacks hold a bare pointer to the
// object, so its cancellable and its subscription must end with it.
constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kPreferDark = "gtk-application-prefer-dark-theme";

// Unwraps the variants around a value and says how deep it was.
PortalValue portal_value(GVariant* value) {
  PortalValue out;
  VariantPtr inner(g_variant_ref(value));
  // A ReadOne value of <uint32 1> ends with depth 1 and number 1, and Read's <<uint32 1>> with
  // depth 2. After three layers the loop stops, so anything nested deeper is still a variant and
  // yields no number.
  while (inner && g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_VARIANT) &&
         out.variant_depth < 3) {
    inner.reset(g_variant_get_variant(inner.get()));
    ++out.variant_depth;
  }
  if (inner && g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_UINT32)) {
    out.uint32 = g_variant_get_uint32(inner.get());
  }
  return out;
}

}  // namespace

class ColorSchemePortal {
 public:
  explicit ColorSchemePortal(GDBusConnection* bus)
      : bus_(GObjectPtr<GDBusConnection>::ref(bus)), settings_(gtk_settings_get_default()) {
    // Read before anything is applied, since apply later overwrites this same property and needs
    // the starting value to go back to.
    if (settings_) g_object_get(settings_, kPreferDark, &gtk_default_, nullptr);
  }

  void start() {
    // Subscribing before reading leaves no gap in which a change could be missed.
    changes_ = BusSubscription(bus_.get(), kPortalName, kSettingsInterface, "SettingChanged",
                               kPortalPath, &ColorSchemePortal::changed, this);
    read("ReadOne");
  }

 private:
  void read(const char* method) {
    const std::string ns(kAppearanceNamespace);
    const std::string key(kColorSchemeKey);
    // GVariant copies both strings, so the locals may go once this returns. A reply that is not
    // "(v)" arrives as an error.
    g_dbus_connection_call(bus_.get(), kPortalName, kPortalPath, kSettingsInterface, method,
                           g_variant_new("(ss)", ns.c_str(), key.c_str()), G_VARIANT_TYPE("(v)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, call_.get(),
                           g_str_equal(method, "ReadOne") ? &ColorSchemePortal::read_one_done
                                                          : &ColorSchemePortal::read_done,
                           this);
  }

  static void read_one_done(GObject* source, GAsyncResult* result, gpointer data) noexcept {
    ErrorPtr error;
    VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, out(error)));
    // This must come before data is used: after cancellation the object may already be destroyed.
    if (cancelled(error.get())) return;
    auto* self = static_cast<ColorSchemePortal*>(data);
    // Only an unknown method leads to a second call, and that one ends in read_done, which never
    // retries.
    if (!reply && g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD)) {
      return self->read("Read");
    }
    self->answered(reply.get(), error);
  }

  static void read_done(GObject* source, GAsyncResult* result, gpointer data) noexcept {
    ErrorPtr error;
    VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, out(error)));
    if (cancelled(error.get())) return;
    static_cast<ColorSchemePortal*>(data)->answered(reply.get(), error);
  }

  void answered(GVariant* reply, const ErrorPtr& error) {
    if (!reply) {
      report::debug("no colour scheme from the settings portal: " + error_text(error, "no answer"));
      return;
    }
    VariantPtr value(g_variant_get_child_value(reply, 0));
    apply(portal_value(value.get()));
  }

  static void changed(GVariant* parameters, gpointer data) noexcept {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
    const char* ns = nullptr;
    const char* key = nullptr;
    GVariant* raw = nullptr;
    // The "&s" strings are borrowed from parameters, while "v" gives a new reference with its
    // variant layer already removed, hence the wrapping below.
    g_variant_get(parameters, "(&s&sv)", &ns, &key, &raw);
    VariantPtr value(raw);
    if (!is_color_scheme_setting(ns, key)) return;
    // SettingChanged carries the value in one variant, as ReadOne does.
    VariantPtr wrapped(g_variant_ref_sink(g_variant_new_variant(value.get())));
    static_cast<ColorSchemePortal*>(data)->apply(portal_value(wrapped.get()));
  }

  void apply(const PortalValue& value) {
    const auto preference = dark_preference(value);
    // No preference leaves the setting untouched, unlike a preference that is neither dark nor
    // light, which restores the value GTK started with.
    if (!preference || !settings_) return;
    const gboolean dark = *preference == DarkPreference::Dark    ? TRUE
                          : *preference == DarkPreference::Light ? FALSE
                                                                 : gtk_default_;
    report::debug(std::string("the desktop prefers a ") + (dark ? "dark" : "light") + " style");
    g_object_set(settings_, kPreferDark, dark, nullptr);
  }

  GObjectPtr<GDBusConnection> bus_;
  GtkSettings* settings_;  // GTK's own, for the display's lifetime
  gboolean gtk_default_ = FALSE;
  // Shared by both reads, and cancelled by its own destructor.
  CancelOnDestroy call_;
  BusSubscription changes_;
};

std::shared_ptr<ColorSchemePortal> follow_desktop_color_scheme(GDBusConnection* session_bus) {
  if (!session_bus) return nullptr;
  auto portal = std::make_shared<ColorSchemePortal>(session_bus);
  // Started only after construction, when the object has the fixed address its callbacks keep.
  portal->start();
  return portal;
}

}  // namespace brisquel::adapter
