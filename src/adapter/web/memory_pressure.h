// The memory ceiling of the web process: the engine's memory pressure
// settings, and a log line when the engine ends a web process for it.
#pragma once

#include <webkit2/webkit2.h>

#include "adapter/platform/gobject_ptr.h"

namespace brisquel::gtk {

using MemoryPressureSettingsPtr =
    Owned<WebKitMemoryPressureSettings, webkit_memory_pressure_settings_free>;

struct PlatformWebView;

// The ceiling chosen from the machine's memory, for the web context's
// construct-only memory-pressure-settings (which reach its web processes).
MemoryPressureSettingsPtr web_memory_ceiling();

// Logs when the view's web process was ended for exceeding the ceiling; the
// view's crash reload brings the page back.
void report_memory_terminations(PlatformWebView& view);

}  // namespace brisquel::gtk
