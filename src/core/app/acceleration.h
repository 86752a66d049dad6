// Whether the client chooses the web engine's hardware acceleration itself.
// WebKit's own switches (WEBKIT_DISABLE_COMPOSITING_MODE,
// WEBKIT_DISABLE_DMABUF_RENDERER) are how users get a blank window drawn on
// a GPU and driver that the engine's renderer does not get along with; when
// the user set one, the engine follows it and the client decides nothing.
#pragma once

#include "core/base/files.h"

namespace brisquel {

enum class AccelerationPolicy {
  EngineDefault,  // leave the engine's setting alone
  Never,          // paint without compositing
};

// The policy for a machine with or without a GPU render node. Without one,
// compositing runs on Mesa's software rasterizer, which costs each web
// process some 100 MiB and more CPU per frame than painting directly.
AccelerationPolicy acceleration_policy(const Environment& env, bool has_render_node);

}  // namespace brisquel
