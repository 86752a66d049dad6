// The client's keys and Ctrl+wheel zoom, carried out on the `content` web
// view. Keys reach the page first: WebKitGTK hands a key the page left
// unhandled back to the view's key-press-event chain, where a handler
// connected after the engine's own sees it. The keys taken_before_page names
// (closing, quitting, history) are taken on the window before the page.
#include "adapter/web/shortcuts.h"

#include <gdk/gdkkeysyms.h>

#include "core/base/files.h"
#include "core/web/keys.h"
#include "core/base/report.h"
#include "core/web/zoom.h"
#include "adapter/platform/gtk_platform.h"
#include "adapter/platform/platform_objects.h"

namespace brisquel::gtk {

struct Shortcuts {
  PlatformWebView* view = nullptr;
  int zoom = kZoomDefault;
  WheelZoom wheel;
  SourceId print_idle;
  std::vector<SignalConnection> signals;
};

namespace {

Key key_of(guint keyval) {
  switch (keyval) {
    case GDK_KEY_plus:
      return Key::Plus;
    case GDK_KEY_equal:
      return Key::Equal;
    case GDK_KEY_minus:
      return Key::Minus;
    case GDK_KEY_0:
      return Key::Digit0;
    case GDK_KEY_KP_Add:
      return Key::KpAdd;
    case GDK_KEY_KP_Subtract:
      return Key::KpSubtract;
    case GDK_KEY_KP_0:
    case GDK_KEY_KP_Insert:
      return Key::Kp0;
    case GDK_KEY_F5:
      return Key::F5;
    case GDK_KEY_r:
    case GDK_KEY_R:
      return Key::R;
    case GDK_KEY_w:
    case GDK_KEY_W:
      return Key::W;
    case GDK_KEY_q:
    case GDK_KEY_Q:
      return Key::Q;
    case GDK_KEY_p:
    case GDK_KEY_P:
      return Key::P;
    case GDK_KEY_Left:
      return Key::Left;
    case GDK_KEY_Right:
      return Key::Right;
    default:
      return Key::Other;
  }
}

// Shift comes from the modifier state only: the key symbol already says
// what Shift typed (Plus on a US layout).
Modifiers modifiers_of(guint state) {
  Modifiers m;
  m.ctrl = state & GDK_CONTROL_MASK;
  m.shift = state & GDK_SHIFT_MASK;
  m.alt = state & GDK_MOD1_MASK;
  m.super = state & (GDK_SUPER_MASK | GDK_MOD4_MASK);
  return m;
}

KeyPress press_of(const GdkEventKey* event) {
  return KeyPress{key_of(event->keyval), modifiers_of(event->state)};
}

void set_zoom(Shortcuts& s, int percent) {
  percent = clamp_zoom(percent);
  if (percent == s.zoom) return;
  s.zoom = percent;
  webkit_web_view_set_zoom_level(s.view->view.get(), zoom_factor(percent));
  report::ignored("cannot remember the zoom level", save_zoom(percent, Environment::process()),
                  report::Level::Warning);
}

gboolean print_now(gpointer data) noexcept {
  auto* s = static_cast<Shortcuts*>(data);
  s->print_idle.fired();
  auto operation =
      GObjectPtr<WebKitPrintOperation>::adopt(webkit_print_operation_new(s->view->view.get()));
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(s->view->view.get()));
  webkit_print_operation_run_dialog(operation.get(),
                                    GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr);
  return G_SOURCE_REMOVE;
}

void carry_out(Shortcuts& s, KeyAction action) {
  PlatformWebView& v = *s.view;
  WebKitWebView* view = v.view.get();
  switch (action) {
    case KeyAction::None:
      return;
    case KeyAction::ZoomIn:
      return set_zoom(s, zoom_in(s.zoom));
    case KeyAction::ZoomOut:
      return set_zoom(s, zoom_out(s.zoom));
    case KeyAction::ZoomReset:
      return set_zoom(s, kZoomDefault);
    case KeyAction::Reload:
      return webkit_web_view_reload(view);
    case KeyAction::ReloadBypassCache:
      return webkit_web_view_reload_bypass_cache(view);
    case KeyAction::Back:
      return webkit_web_view_go_back(view);
    case KeyAction::Forward:
      return webkit_web_view_go_forward(view);
    // The window's ordinary close request, so it hides or quits as the
    // close button does.
    case KeyAction::Close:
      return report::ignored("cannot close the window", v.owner->window_close(v.window));
    // The tray's "Quit".
    case KeyAction::Quit:
      return v.owner->exit(0);
    case KeyAction::Print:
      // The dialog runs a loop of its own; not from inside the key handler.
      if (!s.print_idle) s.print_idle = g_idle_add(&print_now, &s);
      return;
  }
}

}  // namespace

struct ShortcutSignals {
  static gboolean before_page(GtkWidget*, GdkEventKey* event, gpointer data) noexcept {
    auto* s = static_cast<Shortcuts*>(data);
    const KeyPress press = press_of(event);
    if (!taken_before_page(press)) return FALSE;
    carry_out(*s, shortcut_for(press));
    return TRUE;
  }

  static gboolean after_page(GtkWidget*, GdkEventKey* event, gpointer data) noexcept {
    auto* s = static_cast<Shortcuts*>(data);
    const KeyAction action = key_action(press_of(event), false);
    if (action == KeyAction::None) return FALSE;
    carry_out(*s, action);
    return TRUE;
  }

  static gboolean key_released(GtkWidget*, GdkEventKey* event, gpointer data) noexcept {
    if (event->keyval == GDK_KEY_Control_L || event->keyval == GDK_KEY_Control_R) {
      static_cast<Shortcuts*>(data)->wheel.reset();
    }
    return FALSE;
  }

  // Before the page: the engine would scroll the page with it.
  static gboolean scrolled(GtkWidget*, GdkEventScroll* event, gpointer data) noexcept {
    auto* s = static_cast<Shortcuts*>(data);
    if (!(event->state & GDK_CONTROL_MASK)) return FALSE;
    int steps = 0;
    if (event->direction == GDK_SCROLL_UP) {
      steps = s->wheel.notch(true);
    } else if (event->direction == GDK_SCROLL_DOWN) {
      steps = s->wheel.notch(false);
    } else if (event->direction == GDK_SCROLL_SMOOTH) {
      steps = s->wheel.smooth(event->delta_y);
    } else {
      return FALSE;
    }
    int level = s->zoom;
    for (; steps > 0; --steps) level = zoom_in(level);
    for (; steps < 0; ++steps) level = zoom_out(level);
    set_zoom(*s, level);
    return TRUE;
  }
};

void attach_shortcuts(PlatformWebView& v, PlatformWindow& window) {
  auto s = make_part(new Shortcuts);
  s->view = &v;
  s->zoom = clamp_zoom(load_zoom(Environment::process()));
  WebKitWebView* view = v.view.get();
  if (s->zoom != kZoomDefault) webkit_web_view_set_zoom_level(view, zoom_factor(s->zoom));
  gtk_widget_add_events(GTK_WIDGET(view), GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK);
  auto& c = s->signals;
  c.push_back(
      connect(window.widget.get(), "key-press-event", &ShortcutSignals::before_page, s.get()));
  c.push_back(
      connect(view, "key-press-event", &ShortcutSignals::after_page, s.get(), G_CONNECT_AFTER));
  c.push_back(
      connect(window.widget.get(), "key-release-event", &ShortcutSignals::key_released, s.get()));
  c.push_back(connect(view, "scroll-event", &ShortcutSignals::scrolled, s.get()));
  v.shortcuts = std::move(s);
}

}  // namespace brisquel::gtk
