// The web engine's context shared by every web view: where cookies and the
// cache live, the web process's sandbox, the packaged-file scheme, and
// whether compositing pays off.
#pragma once

#include <webkit2/webkit2.h>

#include "adapter/platform/gobject_ptr.h"
#include "core/app/sandbox.h"

namespace brisquel::adapter {

// A context with persistent, private data and cache directories (ephemeral
// when the user's directories are unknown), the web process in the engine's
// sandbox, and the packaged scheme.
GObjectPtr<WebKitWebContext> make_web_context();

// Whether the sandbox can be set up on this machine, for the process's
// environment: looks for bwrap on PATH and runs it once (some 10 to 30 ms).
SandboxDecision decide_web_sandbox();

// True when the machine has a GPU render node.
bool has_gpu_render_node();

}  // namespace brisquel::adapter
