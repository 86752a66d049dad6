// The memory ceiling of the web process: the engine's memory pressure
// settings, and the watch on the kernel's memory stall reports that ends a
// web process over the ceiling between the engine's looks.
#pragma once

#include <webkit2/webkit2.h>

#include "adapter/platform/gobject_ptr.h"
#include "core/app/memory_limit.h"

namespace brisquel::adapter {

using MemoryPressureSettingsPtr =
    Owned<WebKitMemoryPressureSettings, webkit_memory_pressure_settings_free>;

struct PlatformWebView;

// The ceiling the logic chose, for the web context's construct-only
// memory-pressure-settings (which reach its web processes).
MemoryPressureSettingsPtr web_memory_ceiling(const WebMemoryPressure& pressure);

// From now on, when the kernel reports memory stalls, ends this process's web
// processes that are over the ceiling; the crash reload of their views brings
// the pages back. Nothing happens where the kernel offers no such reports.
void watch_memory_stalls(const WebMemoryPressure& pressure);

}  // namespace brisquel::adapter
