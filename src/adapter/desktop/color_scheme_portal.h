// The desktop's dark style: the settings portal's colour scheme, followed
// live, sets GTK's gtk-application-prefer-dark-theme, which the window
// decorations and the page's prefers-color-scheme follow.
#pragma once

#include <gio/gio.h>

#include <memory>

namespace brisquel::adapter {

class ColorSchemePortal;

// Reads the preference and follows its changes for as long as the answer
// lives. Without a portal GTK's own theme stays as it is.
std::shared_ptr<ColorSchemePortal> follow_desktop_color_scheme(GDBusConnection* session_bus);

}  // namespace brisquel::adapter
