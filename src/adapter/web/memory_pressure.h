// The memory ceiling of the web process: the engine's memory pressure
// settings from the logic's choice.
#pragma once

#include <webkit2/webkit2.h>

#include "adapter/platform/gobject_ptr.h"

namespace brisquel::gtk {

using MemoryPressureSettingsPtr =
    Owned<WebKitMemoryPressureSettings, webkit_memory_pressure_settings_free>;

// The ceiling chosen from the machine's memory, for the web context's
// construct-only memory-pressure-settings (which reach its web processes).
MemoryPressureSettingsPtr web_memory_ceiling();

}  // namespace brisquel::gtk
