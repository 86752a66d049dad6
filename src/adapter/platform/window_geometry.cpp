// Window geometry: a new window placed as the logic says, from what the
// display offers, and the window's configure events and end reported for
// the geometry the logic remembers.
#include <algorithm>
#include <vector>

#include "adapter/platform/gtk_platform.h"
#include "adapter/platform/platform_objects.h"
#include "adapter/platform/wayland_attention.h"

namespace brisquel::adapter {

// Gathers the display's scale and monitor work areas, asks the description's place callback for a
// placement and applies it to a new window; later it turns a window's GTK state into reports for
// that window's on_report callback. Reports come in two kinds: Configured carries state flags,
// scale, size and, off Wayland, position, while Ended carries visibility and decoration. A window
// without on_report is passed over, and a description without place leaves the window as GTK would
// put it.
void GtkPlatform::place_window(const WindowSpec& desc, GtkWindow* gtk_window) {
  if (!desc.place) return;
  DisplayFacts display;
  display.scale = scale_of(GTK_WIDGET(gtk_window));
  GdkDisplay* gdk_display = gtk_widget_get_display(GTK_WIDGET(gtk_window));
  for (int i = 0, n = gdk_display_get_n_monitors(gdk_display); i < n; ++i) {
    GdkRectangle area;
    gdk_monitor_get_workarea(gdk_display_get_monitor(gdk_display, i), &area);
    // GDK sizes are signed and the logic's are unsigned, so each is clamped before the cast: a
    // width of -1 becomes 0 instead of wrapping to 4294967295.
    display.work_areas.push_back({area.x, area.y,
                                  static_cast<std::uint32_t>(std::max(area.width, 0)),
                                  static_cast<std::uint32_t>(std::max(area.height, 0))});
  }
  const WindowPlacement placement = desc.place(display);
  if (placement.inner) {
    gtk_window_set_default_size(gtk_window, static_cast<int>(placement.inner->width),
                                static_cast<int>(placement.inner->height));
  }
  if (placement.position) gtk_window_move(gtk_window, placement.position->x, placement.position->y);
  if (placement.maximize) gtk_window_maximize(gtk_window);
  if (placement.fullscreen) gtk_window_fullscreen(gtk_window);
}

void GtkPlatform::report_configured(PlatformWindow& window) {
  if (!window.on_report) return;
  GdkWindow* gdk_window = gtk_widget_get_window(window.widget.get());
  // The GdkWindow exists only once the widget is realized; before that there is no state to read,
  // so nothing is reported.
  if (!gdk_window) return;
  const GdkWindowState state = gdk_window_get_state(gdk_window);
  WindowReport report;
  report.kind = WindowReport::Kind::Configured;
  // The state is a set of bits, so several of these flags can be true in one report.
  report.maximized = state & GDK_WINDOW_STATE_MAXIMIZED;
  report.fullscreen = state & GDK_WINDOW_STATE_FULLSCREEN;
  report.minimized = state & GDK_WINDOW_STATE_ICONIFIED;
  report.withdrawn = state & GDK_WINDOW_STATE_WITHDRAWN;
  report.scale = scale_of(window.widget.get());
  int width = 0;
  int height = 0;
  gtk_window_get_size(window.gtk(), &width, &height);
  report.inner = Size{static_cast<std::uint32_t>(std::max(width, 0)),
                      static_cast<std::uint32_t>(std::max(height, 0))};
  // Wayland tells no client where its window is, and GTK answers 0, 0 there.
  if (!on_wayland(window.widget.get())) {
    int x = 0;
    int y = 0;
    gtk_window_get_position(window.gtk(), &x, &y);
    report.position = Position{x, y};
  }
  window.on_report(report);
}

void GtkPlatform::report_end(PlatformWindow& window, bool visible) {
  if (!window.on_report) return;
  WindowReport report;
  report.kind = WindowReport::Kind::Ended;
  report.visible = visible;
  // Decoration is read from the GTK window here, while visibility is handed in by the caller.
  report.decorated = gtk_window_get_decorated(window.gtk());
  window.on_report(report);
}

void GtkPlatform::report_window_ends() {
  // The loop stands on an entry of windows_ while on_report runs, so the callback must not erase
  // that entry.
  for (auto& [label, window] : windows_) {
    report_end(*window, gtk_widget_get_visible(window->widget.get()));
  }
}

}  // namespace brisquel::adapter
