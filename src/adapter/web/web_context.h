// The web engine's context shared by every web view: where cookies and the
// cache live, the packaged-file scheme, and whether compositing pays off.
#pragma once

#include <webkit2/webkit2.h>

#include "adapter/platform/gobject_ptr.h"

namespace brisquel::gtk {

// A context with persistent, private data and cache directories (ephemeral
// when the user's directories are unknown) and the packaged scheme.
GObjectPtr<WebKitWebContext> make_web_context();

// True when the machine has a GPU render node.
bool has_gpu_render_node();

}  // namespace brisquel::gtk
