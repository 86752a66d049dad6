// The client's choice of the web engine's hardware acceleration, which
// never overrides the engine's switches that the user set.
#include "core/app/acceleration.h"

#include <array>
#include <string_view>

namespace brisquel {

namespace {

// Set to any value, even "0" or empty, each is the user's word on rendering.
constexpr std::array<std::string_view, 2> kUserSwitches{
    "WEBKIT_DISABLE_COMPOSITING_MODE",
    "WEBKIT_DISABLE_DMABUF_RENDERER",
};

}  // namespace

AccelerationPolicy acceleration_policy(const Environment& env, bool has_render_node) {
  for (std::string_view name : kUserSwitches) {
    if (env.get(std::string(name))) return AccelerationPolicy::EngineDefault;
  }
  return has_render_node ? AccelerationPolicy::EngineDefault : AccelerationPolicy::Never;
}

}  // namespace brisquel
