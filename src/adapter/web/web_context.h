// The web engine's context shared by every web view: where cookies and the
// cache live, the web process's sandbox, the packaged-file scheme, and
// whether compositing pays off.
#pragma once

#include <webkit2/webkit2.h>

#include "adapter/platform/gobject_ptr.h"
#include "core/app/web_engine.h"

namespace brisquel::adapter {

// A context as the logic set it up: persistent, private data and cache
// directories (ephemeral when either is unknown), the memory ceiling and the
// spelling languages; the web process in the engine's sandbox, and the
// packaged scheme.
GObjectPtr<WebKitWebContext> make_web_context(const WebEngineSpec& desc);

// The settings a web view takes from the logic's engine settings, before
// its first load.
void apply_view_settings(WebKitWebView* view, const WebEngineSettings& settings);

// True when the machine has a GPU render node.
bool has_gpu_render_node();

}  // namespace brisquel::adapter
