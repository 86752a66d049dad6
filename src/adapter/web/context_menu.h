// The web engine's context menu, trimmed to the entries that work in the
// client's one window.
#pragma once

#include "adapter/platform/platform_objects.h"

namespace brisquel::adapter {

// Trims every context menu of the view from now on.
void trim_context_menus(PlatformWebView& view);

}  // namespace brisquel::adapter
