// xdg-activation-v1 for attention requests. The protocol objects live on an
// event queue of their own, so GDK's dispatching never sees their events
// and a wait for the token dispatches nothing of GDK's.
#include "adapter/platform/wayland_attention.h"

#include <gdk/gdk.h>

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#include <wayland-client.h>

#include "xdg-activation-v1-client-protocol.h"
#endif

#include <cstring>
#include <map>
#include <optional>
#include <string>

namespace brisquel::gtk {

#ifdef GDK_WINDOWING_WAYLAND
namespace {

// The activation global of one Wayland connection, bound once for the
// process's life.
struct Activation {
  wl_event_queue* queue = nullptr;
  xdg_activation_v1* manager = nullptr;
};

void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface,
               uint32_t) {
  auto* activation = static_cast<Activation*>(data);
  if (std::strcmp(interface, xdg_activation_v1_interface.name) == 0 && !activation->manager) {
    activation->manager = static_cast<xdg_activation_v1*>(
        wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
  }
}

void on_global_remove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener{on_global, on_global_remove};

Activation* activation_for(wl_display* display) {
  static std::map<wl_display*, Activation> bound;
  auto found = bound.find(display);
  if (found != bound.end()) return found->second.manager ? &found->second : nullptr;
  Activation& activation = bound[display];
  activation.queue = wl_display_create_queue(display);
  auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), activation.queue);
  wl_registry* registry = wl_display_get_registry(wrapper);
  wl_proxy_wrapper_destroy(wrapper);
  wl_registry_add_listener(registry, &kRegistryListener, &activation);
  wl_display_roundtrip_queue(display, activation.queue);
  wl_registry_destroy(registry);
  return activation.manager ? &activation : nullptr;
}

void on_token_done(void* data, xdg_activation_token_v1*, const char* token) {
  *static_cast<std::optional<std::string>*>(data) = token;
}

const xdg_activation_token_v1_listener kTokenListener{on_token_done};

}  // namespace

bool on_wayland(GtkWidget* widget) {
  return GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(widget));
}

Status request_wayland_attention(GtkWindow* window) {
  GtkWidget* widget = GTK_WIDGET(window);
  if (!on_wayland(widget)) return fail("not on a Wayland display");
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  wl_surface* surface = gdk_window ? gdk_wayland_window_get_wl_surface(gdk_window) : nullptr;
  if (!surface) return fail("the window has no Wayland surface");
  wl_display* display = gdk_wayland_display_get_wl_display(gtk_widget_get_display(widget));
  Activation* activation = activation_for(display);
  if (!activation) return fail("the compositor offers no xdg-activation-v1");

  std::optional<std::string> token;
  xdg_activation_token_v1* request = xdg_activation_v1_get_activation_token(activation->manager);
  xdg_activation_token_v1_add_listener(request, &kTokenListener, &token);
  // Naming the surface tells the compositor who asks; leaving out the
  // serial says that no user action is behind it.
  xdg_activation_token_v1_set_surface(request, surface);
  xdg_activation_token_v1_commit(request);
  // The compositor answers the commit before the roundtrip's own reply.
  while (!token) {
    if (wl_display_roundtrip_queue(display, activation->queue) < 0) break;
  }
  xdg_activation_token_v1_destroy(request);
  if (!token) return fail("the compositor gave no activation token");
  xdg_activation_v1_activate(activation->manager, token->c_str(), surface);
  wl_display_flush(display);
  return {};
}

#else

bool on_wayland(GtkWidget*) { return false; }

Status request_wayland_attention(GtkWindow*) { return fail("built without Wayland support"); }

#endif

}  // namespace brisquel::gtk
