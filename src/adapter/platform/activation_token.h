// Handing the display a token that entitles the next presentation of a
// window to the focus: an xdg-activation token on Wayland, a startup
// notification id (whose "_TIME<n>" carries the user's action time) on X11.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace brisquel::adapter {

// GDK uses the token when a window is next presented (and forgets it then),
// so call this right before showing or focusing the window.
void use_activation_token(GdkDisplay* display, const std::string& token);

}  // namespace brisquel::adapter
