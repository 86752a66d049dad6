// The memory ceiling of the web process, as the logic chooses it
// (web_memory_ceiling), in the engine's memory pressure settings.
#include "adapter/web/memory_pressure.h"

#include <webkit2/webkit2.h>

#include "core/app/memory_limit.h"
#include "core/base/files.h"

namespace brisquel::gtk {

MemoryPressureSettingsPtr web_memory_ceiling() {
  const WebMemoryPressure p =
      brisquel::web_memory_ceiling(Environment::process(), usable_memory_bytes());
  MemoryPressureSettingsPtr settings(webkit_memory_pressure_settings_new());
  webkit_memory_pressure_settings_set_memory_limit(settings.get(), p.memory_limit_mb);
  webkit_memory_pressure_settings_set_strict_threshold(settings.get(), p.strict_threshold);
  webkit_memory_pressure_settings_set_conservative_threshold(settings.get(),
                                                             p.conservative_threshold);
  webkit_memory_pressure_settings_set_kill_threshold(settings.get(), p.kill_threshold);
  webkit_memory_pressure_settings_set_poll_interval(settings.get(), p.poll_interval_seconds);
  return settings;
}

}  // namespace brisquel::gtk
