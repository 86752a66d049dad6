// Attention requests on Wayland, where GTK 3's urgency hint does nothing:
// the xdg-activation-v1 protocol, spoken on GDK's own Wayland connection.
#pragma once

#include <gtk/gtk.h>

#include "core/base/result.h"

namespace brisquel::adapter {

// Whether the widget lives on a Wayland display (else X11's urgency hint
// is the way to ask for attention).
bool on_wayland(GtkWidget* widget);

// Asks the compositor to draw the user to the window: a fresh activation
// token, asked for without an input serial, used to activate the window's
// surface. A token without a serial does not entitle the window to the
// focus, so compositors mark it as wanting attention instead. Returns at
// once: the token arrives later through GDK's events, and is used then if
// the window is still shown. A request while one is on its way for the same
// window adds nothing. Fails when the window is not shown on a Wayland
// display or the compositor lacks the protocol.
Status request_wayland_attention(GtkWindow* window);

}  // namespace brisquel::adapter
