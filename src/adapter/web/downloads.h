// Downloads the engine starts from any page or frame: their steps reported
// to the logic (which names, keeps and announces them) and its choice of
// destination carried out.
#pragma once

#include <webkit2/webkit2.h>

#include "adapter/platform/application.h"
#include "adapter/platform/signal_connection.h"

namespace brisquel::adapter {

// Handles every download the context starts while the answer lives; each
// reaches the logic through hooks.on_download, which is to outlive the answer.
[[nodiscard]] SignalConnection save_downloads(WebKitWebContext* context,
                                              const ApplicationHooks& hooks);

}  // namespace brisquel::adapter
