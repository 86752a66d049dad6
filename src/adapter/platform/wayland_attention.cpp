// xdg-activation-v1 for attention requests. The activation global is bound
// once, with one round trip on a queue of its own (GDK's dispatching sees
// none of it); from then on the protocol objects live on GDK's own queue,
// so the token arrives through GDK's event source like any other event and
// the user-interface thread never waits for the compositor.
#include "adapter/platform/wayland_attention.h"

#include <gdk/gdk.h>

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#include <wayland-client.h>

#include "xdg-activation-v1-client-protocol.h"
#endif

#include <cstring>
#include <map>

namespace brisquel::adapter {

#ifdef GDK_WINDOWING_WAYLAND
namespace {

// The activation global of one Wayland connection, bound once for the
// process's life.
struct Activation {
  wl_event_queue* queue = nullptr;
  xdg_activation_v1* manager = nullptr;
};

void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  auto* activation = static_cast<Activation*>(data);
  if (std::strcmp(interface, xdg_activation_v1_interface.name) == 0 && !activation->manager) {
    activation->manager = static_cast<xdg_activation_v1*>(
        wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
  }
}

void on_global_remove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener{on_global, on_global_remove};

// Binds the global with one round trip, so a later request waits for nothing.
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
  // Its tokens are dispatched with GDK's events.
  if (activation.manager)
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(activation.manager), nullptr);
  return activation.manager ? &activation : nullptr;
}

constexpr char kPendingKey[] = "brisquel-attention-token";

// A token asked for and not yet given, owned by the window it is for: a
// window that goes first takes the request with it, so the answer never
// reaches a window that is gone. One at a time per window.
struct PendingToken {
  GtkWidget* window;
  xdg_activation_v1* manager;
  xdg_activation_token_v1* request = nullptr;
  ~PendingToken() {
    if (request) xdg_activation_token_v1_destroy(request);
  }
};

void on_token_done(void* data, xdg_activation_token_v1*, const char* token) {
  auto* pending = static_cast<PendingToken*>(data);
  GtkWidget* widget = pending->window;
  // The surface of now: the window may have been hidden and shown since.
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  wl_surface* surface = gdk_window ? gdk_wayland_window_get_wl_surface(gdk_window) : nullptr;
  if (surface && token) {
    xdg_activation_v1_activate(pending->manager, token, surface);
    wl_display_flush(gdk_wayland_display_get_wl_display(gtk_widget_get_display(widget)));
  }
  // Ends the request, from its own event: libwayland allows that.
  g_object_set_data(G_OBJECT(widget), kPendingKey, nullptr);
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

  // A request on its way already asks for this window.
  if (g_object_get_data(G_OBJECT(widget), kPendingKey)) return {};
  auto* pending = new PendingToken{widget, activation->manager};
  g_object_set_data_full(G_OBJECT(widget), kPendingKey, pending,
                         [](gpointer p) { delete static_cast<PendingToken*>(p); });
  pending->request = xdg_activation_v1_get_activation_token(activation->manager);
  xdg_activation_token_v1_add_listener(pending->request, &kTokenListener, pending);
  // Naming the surface tells the compositor who asks; leaving out the
  // serial says that no user action is behind it.
  xdg_activation_token_v1_set_surface(pending->request, surface);
  xdg_activation_token_v1_commit(pending->request);
  wl_display_flush(display);
  return {};
}

#else

bool on_wayland(GtkWidget*) { return false; }

Status request_wayland_attention(GtkWindow*) { return fail("built without Wayland support"); }

#endif

}  // namespace brisquel::adapter
