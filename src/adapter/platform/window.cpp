// Windows: creating them, their signals (size, scale, focus, close, end)
// turned into window events, and the requests the logic makes of them.
#include <algorithm>
#include <cstdint>

#include "adapter/platform/gtk_platform.h"
#include "adapter/platform/platform_objects.h"
#include "adapter/platform/wayland_attention.h"

namespace brisquel::adapter {

// The signal handlers; each finds its window through the user data, which
// lives exactly as long as the connection.
struct WindowSignals {
  static gboolean configure(GtkWidget*, GdkEventConfigure*, gpointer data) noexcept {
    auto* w = static_cast<PlatformWindow*>(data);
    w->owner->report_configured(*w);
    schedule_resize(w);
    return FALSE;
  }

  static void size_allocate(GtkWidget*, GdkRectangle*, gpointer data) noexcept {
    schedule_resize(static_cast<PlatformWindow*>(data));
  }

  // Reports a resize once the size settled, and only a new size.
  static void schedule_resize(PlatformWindow* w) {
    if (w->resize_idle) return;
    w->resize_idle = g_idle_add(&WindowSignals::resize_settled, w);
  }

  static gboolean resize_settled(gpointer data) noexcept {
    auto* w = static_cast<PlatformWindow*>(data);
    w->resize_idle.fired();
    int width = 0;
    int height = 0;
    gtk_window_get_size(w->gtk(), &width, &height);
    Size now{static_cast<std::uint32_t>(std::max(width, 0)),
             static_cast<std::uint32_t>(std::max(height, 0))};
    if (now != w->reported) {
      w->reported = now;
      w->owner->window_event(*w, WindowEventKind::Resized);
    }
    return G_SOURCE_REMOVE;
  }

  static gboolean window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) noexcept {
    auto* w = static_cast<PlatformWindow*>(data);
    if (w->on_report) {
      WindowReport report;
      report.kind = WindowReport::Kind::StateChanged;
      report.maximized = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
      report.fullscreen = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
      w->on_report(report);
    }
    if (event->changed_mask & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) {
      schedule_resize(w);
    }
    return FALSE;
  }

  static void scale_changed(GObject*, GParamSpec*, gpointer data) noexcept {
    auto* w = static_cast<PlatformWindow*>(data);
    w->owner->window_event(*w, WindowEventKind::ScaleFactorChanged);
  }

  static void active_changed(GObject*, GParamSpec*, gpointer data) noexcept {
    auto* w = static_cast<PlatformWindow*>(data);
    const bool active = gtk_window_is_active(w->gtk());
    // The attention request has served its purpose once the user is here.
    if (active) gtk_window_set_urgency_hint(w->gtk(), FALSE);
    w->owner->window_event(*w, active ? WindowEventKind::Focused : WindowEventKind::Unfocused);
  }

  static gboolean delete_event(GtkWidget*, GdkEvent*, gpointer data) noexcept {
    auto* w = static_cast<PlatformWindow*>(data);
    // A copy: the handler may close the window and with it `w`.
    auto handler = w->on_event;
    if (!handler) return FALSE;
    auto decision = handler(WindowEvent{WindowEventKind::CloseRequested});
    return decision == CloseDecision::Refuse ? TRUE : FALSE;
  }

  static void destroyed(GtkWidget*, gpointer data) noexcept {
    auto* w = static_cast<PlatformWindow*>(data);
    w->owner->window_destroyed(*w);
  }
};

namespace {

GdkWindowState state_of(GtkWidget* widget) {
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  return gdk_window ? gdk_window_get_state(gdk_window) : GDK_WINDOW_STATE_WITHDRAWN;
}

void set_icon(GtkWindow* gtk_window, const std::optional<Icon>& icon) {
  if (!icon || !icon->rgba || icon->width == 0 || icon->height == 0) return;
  const gsize bytes = gsize{icon->width} * icon->height * 4;
  BytesPtr pixels(g_bytes_new(icon->rgba, bytes));
  auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
      pixels.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon->width),
      static_cast<int>(icon->height), static_cast<int>(icon->width * 4)));
  gtk_window_set_icon(gtk_window, pixbuf.get());
}

}  // namespace

void GtkPlatform::window_event(PlatformWindow& window, WindowEventKind kind) {
  if (!window.on_event || quitting_) return;
  auto handler = window.on_event;  // the handler may close the window
  handler(WindowEvent{kind});
}

void GtkPlatform::window_destroyed(PlatformWindow& window) {
  const std::string label = window.label;
  report_end(window, false);
  for (auto it = webviews_.begin(); it != webviews_.end();) {
    it = it->second->window == label ? webviews_.erase(it) : std::next(it);
  }
  windows_.erase(label);  // `window` is gone from here on
  if (windows_.empty()) quit(0);
}

Status GtkPlatform::create_window(const WindowSpec& desc) {
  return on_ui<Status>([&]() -> Status {
    if (desc.label.empty()) return fail("a window needs a label");
    if (windows_.count(desc.label)) return fail("a window labelled " + desc.label + " exists");
    auto window = std::make_unique<PlatformWindow>();
    window->owner = this;
    window->label = desc.label;
    window->on_event = desc.on_event;
    window->on_report = desc.on_report;
    // GTK owns a new toplevel; the entry holds a reference of its own.
    window->widget = GObjectPtr<GtkWidget>::ref(gtk_application_window_new(app_));
    GtkWindow* gtk_window = window->gtk();
    gtk_window_set_title(gtk_window, desc.title.c_str());
    gtk_window_set_default_size(gtk_window, static_cast<int>(std::max(desc.inner_size.width, 1u)),
                                static_cast<int>(std::max(desc.inner_size.height, 1u)));
    gtk_window_set_resizable(gtk_window, desc.resizable);
    gtk_window_set_decorated(gtk_window, desc.decorated);
    set_icon(gtk_window, desc.icon);
    // A layout positions the web views exactly and asks the window for no
    // minimum of its own, only for the content's. The minimum is the
    // layout's size request rather than geometry hints: with a title bar
    // drawn by GTK (GNOME, KWin) GTK 3 tells the compositor the hints less
    // the window's shadow, and the window could be made smaller than its
    // content's minimum there.
    window->layout = gtk_layout_new(nullptr, nullptr);
    if (desc.min_inner_size.width > 0 || desc.min_inner_size.height > 0) {
      gtk_widget_set_size_request(window->layout, static_cast<int>(desc.min_inner_size.width),
                                  static_cast<int>(desc.min_inner_size.height));
    }
    gtk_container_add(GTK_CONTAINER(gtk_window), window->layout);
    gtk_widget_show(window->layout);
    place_window(desc, gtk_window);

    PlatformWindow* w = window.get();
    auto& s = window->signals;
    s.push_back(connect(gtk_window, "configure-event", &WindowSignals::configure, w));
    s.push_back(connect(gtk_window, "size-allocate", &WindowSignals::size_allocate, w));
    s.push_back(connect(gtk_window, "window-state-event", &WindowSignals::window_state, w));
    s.push_back(connect(gtk_window, "notify::scale-factor", &WindowSignals::scale_changed, w));
    s.push_back(connect(gtk_window, "notify::is-active", &WindowSignals::active_changed, w));
    s.push_back(connect(gtk_window, "delete-event", &WindowSignals::delete_event, w));
    s.push_back(connect(gtk_window, "destroy", &WindowSignals::destroyed, w));
    windows_[desc.label] = std::move(window);
    if (desc.visible) gtk_widget_show(GTK_WIDGET(gtk_window));
    return {};
  });
}

bool GtkPlatform::window_exists(const std::string& label) {
  return on_ui<bool>([&] { return find_window(label) != nullptr; });
}

Result<Size> GtkPlatform::window_inner_size(const std::string& label) {
  return on_ui<Result<Size>>([&]() -> Result<Size> {
    PlatformWindow* w = find_window(label);
    if (!w) return no_window(label);
    int width = 0;
    int height = 0;
    gtk_window_get_size(w->gtk(), &width, &height);
    const int scale = scale_of(w->widget.get());
    return Size{static_cast<std::uint32_t>(std::max(width, 0) * scale),
                static_cast<std::uint32_t>(std::max(height, 0) * scale)};
  });
}

#define BRISQUEL_WINDOW_QUESTION(name, expression)           \
  Result<bool> GtkPlatform::name(const std::string& label) { \
    return on_ui<Result<bool>>([&]() -> Result<bool> {       \
      PlatformWindow* w = find_window(label);                \
      if (!w) return no_window(label);                       \
      return (expression);                                   \
    });                                                      \
  }

BRISQUEL_WINDOW_QUESTION(window_is_maximized, gtk_window_is_maximized(w->gtk()) != FALSE)
BRISQUEL_WINDOW_QUESTION(window_is_minimized,
                         (state_of(w->widget.get()) & GDK_WINDOW_STATE_ICONIFIED) != 0)
BRISQUEL_WINDOW_QUESTION(window_is_visible,
                         gtk_widget_get_visible(w->widget.get()) &&
                             !(state_of(w->widget.get()) & GDK_WINDOW_STATE_WITHDRAWN))
BRISQUEL_WINDOW_QUESTION(window_is_focused, gtk_window_is_active(w->gtk()) != FALSE)

#undef BRISQUEL_WINDOW_QUESTION

#define BRISQUEL_WINDOW_OP(name, body)                 \
  Status GtkPlatform::name(const std::string& label) { \
    return on_ui<Status>([&]() -> Status {             \
      PlatformWindow* w = find_window(label);          \
      if (!w) return no_window(label);                 \
      GtkWindow* gtk_window = w->gtk();                \
      body;                                            \
      return {};                                       \
    });                                                \
  }

namespace {

void focus_now(GtkWindow* window, guint32 time) {
  gtk_window_present_with_time(window, time);
  if (GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window))) {
    gdk_window_focus(gdk_window, time);
  }
}

// On Wayland a hidden window has no surface; showing it makes a new one,
// which the compositor knows as a window only once its first frame is
// committed. A focus request before that, and the launcher's token with it,
// is lost (GNOME Shell then maps the window behind the one in front), so it
// waits for the first frame. GDK commits the frame in its own after-paint
// handler, connected when the window was made; this one runs after it.
void focus_after_first_frame(PlatformWindow* w) {
  GdkWindow* gdk_window = gtk_widget_get_window(w->widget.get());
  GdkFrameClock* clock = gdk_window ? gdk_window_get_frame_clock(gdk_window) : nullptr;
  if (!clock) return focus_now(w->gtk(), GDK_CURRENT_TIME);
  w->focus_after_first_frame = connect(
      clock, "after-paint",
      +[](GdkFrameClock*, gpointer data) noexcept {
        auto* w = static_cast<PlatformWindow*>(data);
        w->focus_after_first_frame.disconnect();
        focus_now(w->gtk(), GDK_CURRENT_TIME);
      },
      w, G_CONNECT_AFTER);
}

}  // namespace

BRISQUEL_WINDOW_OP(window_unminimize, gtk_window_deiconify(gtk_window))
BRISQUEL_WINDOW_OP(window_show, {
  GtkWidget* widget = GTK_WIDGET(gtk_window);
  const bool had_surface = gtk_widget_get_mapped(widget);
  gtk_widget_show(widget);
  if (!had_surface && on_wayland(widget)) {
    focus_after_first_frame(w);
  } else {
    gtk_window_present_with_time(gtk_window, gtk_get_current_event_time());
  }
})
BRISQUEL_WINDOW_OP(window_hide, {
  w->focus_after_first_frame.disconnect();
  gtk_widget_hide(GTK_WIDGET(gtk_window));
})
BRISQUEL_WINDOW_OP(window_focus, {
  // A window just shown again takes the focus with its first frame.
  if (!w->focus_after_first_frame) focus_now(gtk_window, gtk_get_current_event_time());
})
BRISQUEL_WINDOW_OP(window_minimize, gtk_window_iconify(gtk_window))
BRISQUEL_WINDOW_OP(window_maximize, gtk_window_maximize(gtk_window))
BRISQUEL_WINDOW_OP(window_unmaximize, gtk_window_unmaximize(gtk_window))
BRISQUEL_WINDOW_OP(window_close, gtk_window_close(gtk_window))

#undef BRISQUEL_WINDOW_OP

Status GtkPlatform::window_start_drag(const std::string& label) {
  return on_ui<Status>([&]() -> Status {
    PlatformWindow* w = find_window(label);
    if (!w) return no_window(label);
    GtkWidget* widget = w->widget.get();
    if (!gtk_widget_get_window(widget)) return fail("the window is not shown");
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return fail("no pointer");
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(w->gtk(), 1, x, y, gtk_get_current_event_time());
    return {};
  });
}

Status GtkPlatform::window_request_attention(const std::string& label, AttentionKind) {
  // X11 window managers and Wayland compositors know one kind of attention
  // request each; GTK 3's urgency hint does nothing on Wayland.
  return on_ui<Status>([&]() -> Status {
    PlatformWindow* w = find_window(label);
    if (!w) return no_window(label);
    if (gtk_window_is_active(w->gtk())) return {};
    if (on_wayland(w->widget.get())) return request_wayland_attention(w->gtk());
    gtk_window_set_urgency_hint(w->gtk(), TRUE);
    return {};
  });
}

}  // namespace brisquel::adapter
