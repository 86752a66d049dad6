// Tokens from launchers and tray hosts, given to GDK in the form of its
// display: compositors focus a window only for a token they issued, and X11
// window managers weigh the time of the user's action.
#include "adapter/platform/activation_token.h"

#include <gdk/gdk.h>

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace brisquel::adapter {

void use_activation_token(GdkDisplay* display, const std::string& token) {
  if (!display || token.empty()) return;
#ifdef GDK_WINDOWING_WAYLAND
  if (GDK_IS_WAYLAND_DISPLAY(display)) {
    gdk_wayland_display_set_startup_notification_id(display, token.c_str());
    return;
  }
#endif
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_DISPLAY(display)) {
    gdk_x11_display_set_startup_notification_id(display, token.c_str());
  }
#endif
}

}  // namespace brisquel::adapter
