// Downloads the engine starts from any page or frame: saved under a safe,
// free name in the user's download directory, never opened, and announced by
// a desktop notification when they finish or fail.
#pragma once

#include <webkit2/webkit2.h>

#include "core/app/platform.h"
#include "adapter/platform/signal_connection.h"

namespace brisquel::gtk {

// Handles every download the context starts while the answer lives;
// notifications go through `notifier`, which is to keep the answer.
[[nodiscard]] SignalConnection save_downloads(WebKitWebContext* context, Platform& notifier);

}  // namespace brisquel::gtk
