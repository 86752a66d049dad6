// The preferences window: grouped rows of switches and choices, drawn from
// the logic's description, each change reported at once. Closing hides it;
// it lives until the platform ends (resetting the part destroys it).
#pragma once

#include <gtk/gtk.h>

#include "adapter/platform/platform_objects.h"
#include "core/app/platform.h"

namespace brisquel::adapter {

struct PreferencesWindow;

// Builds the window on first use; shows it transient for parent (or none)
// and brings it forward with the description's values.
void show_preferences_window(Part<PreferencesWindow>& window, const PreferencesSpec& desc,
                             GtkWindow* parent);
// Sets a shown window's values; nothing for a hidden or missing one.
void refresh_preferences_window(const Part<PreferencesWindow>& window, const PreferencesSpec& desc);

}  // namespace brisquel::adapter
