// The web engine's context shared by every web view: where cookies and the
// cache live, the web process's sandbox, the packaged-file scheme, and
// whether compositing pays off.
#pragma once

#include <webkit2/webkit2.h>

#include "adapter/platform/gobject_ptr.h"
#include "core/app/sandbox.h"
#include "core/app/web_engine.h"

namespace brisquel::adapter {

// A context as the logic set it up: persistent, private data and cache
// directories (ephemeral when either is unknown), the memory ceiling and the
// spelling languages; the web process in the engine's sandbox, and the
// packaged scheme.
GObjectPtr<WebKitWebContext> make_web_context(const WebEngineSpec& desc);

// Whether the sandbox can be set up on this machine, for the environment
// main handed over: looks for bwrap on PATH and runs it once (some 10 to
// 30 ms).
SandboxDecision decide_web_sandbox(const Environment& env);

// True when the machine has a GPU render node.
bool has_gpu_render_node();

}  // namespace brisquel::adapter
