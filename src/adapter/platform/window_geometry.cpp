// Window geometry memory: the remembered size, place and state applied to a
// new window, followed while it changes, and written to the geometry file
// when the client ends.
#include <algorithm>
#include <vector>

#include "adapter/platform/gtk_platform.h"
#include "adapter/platform/platform_objects.h"
#include "adapter/platform/wayland_attention.h"
#include "core/base/report.h"

namespace brisquel::adapter {

void GtkPlatform::apply_remembered(PlatformWindow& window, GtkWindow* gtk_window) {
  auto it = remembered_.find(window.label);
  if (it == remembered_.end()) return;
  const WindowGeometry& g = it->second;
  window.geometry = g;
  window.geometry_known = true;
  const int scale = scale_of(GTK_WIDGET(gtk_window));
  if (g.width > 0 && g.height > 0) {
    gtk_window_set_default_size(gtk_window, static_cast<int>(g.width / scale),
                                static_cast<int>(g.height / scale));
  }
  int width = 0;
  int height = 0;
  gtk_window_get_default_size(gtk_window, &width, &height);
  std::vector<Rect> work_areas;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(gtk_window));
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    GdkRectangle area;
    gdk_monitor_get_workarea(gdk_display_get_monitor(display, i), &area);
    work_areas.push_back({area.x, area.y, static_cast<std::uint32_t>(std::max(area.width, 0)),
                          static_cast<std::uint32_t>(std::max(area.height, 0))});
  }
  Rect placed{g.x / scale, g.y / scale, static_cast<std::uint32_t>(std::max(width, 1)),
              static_cast<std::uint32_t>(std::max(height, 1))};
  if (position_reachable(placed, work_areas)) gtk_window_move(gtk_window, placed.x, placed.y);
  if (g.maximized) gtk_window_maximize(gtk_window);
  if (g.fullscreen) gtk_window_fullscreen(gtk_window);
}

void GtkPlatform::track_geometry(PlatformWindow& window) {
  GdkWindow* gdk_window = gtk_widget_get_window(window.widget.get());
  if (!gdk_window) return;
  const GdkWindowState state = gdk_window_get_state(gdk_window);
  window.geometry.maximized = state & GDK_WINDOW_STATE_MAXIMIZED;
  window.geometry.fullscreen = state & GDK_WINDOW_STATE_FULLSCREEN;
  // Only the ordinary state is remembered, so that leaving a maximised or
  // fullscreen window next time restores a sensible size and place.
  if (state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN |
               GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN)) {
    return;
  }
  const int scale = scale_of(window.widget.get());
  int width = 0;
  int height = 0;
  gtk_window_get_size(window.gtk(), &width, &height);
  if (width <= 0 || height <= 0) return;
  window.geometry.width = static_cast<std::uint32_t>(width * scale);
  window.geometry.height = static_cast<std::uint32_t>(height * scale);
  // Wayland tells no client where its window is and GTK answers 0, 0 there:
  // the position remembered on X11 stays for the next run on X11.
  if (!on_wayland(window.widget.get())) {
    int x = 0;
    int y = 0;
    gtk_window_get_position(window.gtk(), &x, &y);
    window.geometry.x = x * scale;
    window.geometry.y = y * scale;
  }
  window.geometry_known = true;
}

void GtkPlatform::remember_geometry(PlatformWindow& window, bool visible) {
  if (!window.geometry_known) return;
  window.geometry.visible = visible;
  window.geometry.decorated = gtk_window_get_decorated(window.gtk());
  remembered_[window.label] = window.geometry;
}

void GtkPlatform::save_window_states() {
  if (!config_directory_) return;
  for (auto& [label, window] : windows_) {
    remember_geometry(*window, gtk_widget_get_visible(window->widget.get()));
  }
  // The window opens at its default size and place next time.
  report::ignored("cannot write the window geometry",
                  brisquel::save_window_states(*config_directory_, remembered_),
                  report::Level::Warning);
}

}  // namespace brisquel::adapter
