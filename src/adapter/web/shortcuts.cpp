// Keys and the wheel reported to the logic. Keys reach the page first:
// WebKitGTK hands a key the page left unhandled back to the view's
// key-press-event chain, where a handler connected after the engine's own
// sees it. The window's handler runs before the page, for the keys the logic
// takes from it (closing, quitting, history).
#include "adapter/web/shortcuts.h"

#include <gdk/gdkkeysyms.h>

#include "adapter/platform/gtk_platform.h"
#include "adapter/platform/platform_objects.h"
#include "core/web/keys.h"

namespace brisquel::adapter {

struct Shortcuts {
  PlatformWebView* view = nullptr;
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
    case GDK_KEY_comma:
      return Key::Comma;
    case GDK_KEY_f:
    case GDK_KEY_F:
      return Key::F;
    case GDK_KEY_F3:
      return Key::F3;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      return Key::Enter;
    case GDK_KEY_Escape:
      return Key::Escape;
    case GDK_KEY_v:
    case GDK_KEY_V:
      return Key::V;
    case GDK_KEY_Insert:
      return Key::Insert;
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R:
      return Key::Ctrl;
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

}  // namespace

KeyPress key_press_of(const GdkEventKey* event) {
  return KeyPress{key_of(event->keyval), modifiers_of(event->state)};
}

namespace {

gboolean report_key(Shortcuts& s, const GdkEventKey* event, KeyMoment moment) {
  // A copy: the handler may close the window and the view with it.
  auto handler = s.view->desc.on_key;
  return handler && handler(key_press_of(event), moment) ? TRUE : FALSE;
}

}  // namespace

struct ShortcutSignals {
  static gboolean before_page(GtkWidget*, GdkEventKey* event, gpointer data) noexcept {
    return report_key(*static_cast<Shortcuts*>(data), event, KeyMoment::BeforePage);
  }

  static gboolean after_page(GtkWidget*, GdkEventKey* event, gpointer data) noexcept {
    return report_key(*static_cast<Shortcuts*>(data), event, KeyMoment::PageLeftIt);
  }

  static gboolean key_released(GtkWidget*, GdkEventKey* event, gpointer data) noexcept {
    auto handler = static_cast<Shortcuts*>(data)->view->desc.on_key_released;
    if (handler) handler(key_press_of(event));
    return FALSE;
  }

  // Before the page: the engine would scroll the page with it.
  static gboolean scrolled(GtkWidget*, GdkEventScroll* event, gpointer data) noexcept {
    auto handler = static_cast<Shortcuts*>(data)->view->desc.on_wheel;
    if (!handler) return FALSE;
    WheelStep step;
    step.modifiers = modifiers_of(event->state);
    if (event->direction == GDK_SCROLL_UP) {
      step.kind = WheelStep::Kind::NotchUp;
    } else if (event->direction == GDK_SCROLL_DOWN) {
      step.kind = WheelStep::Kind::NotchDown;
    } else if (event->direction == GDK_SCROLL_SMOOTH) {
      step.kind = WheelStep::Kind::Smooth;
      step.delta_y = event->delta_y;
    } else {
      return FALSE;
    }
    return handler(step) ? TRUE : FALSE;
  }
};

void attach_shortcuts(PlatformWebView& v, PlatformWindow& window) {
  auto s = make_part(new Shortcuts);
  s->view = &v;
  WebKitWebView* view = v.view.get();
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

}  // namespace brisquel::adapter
