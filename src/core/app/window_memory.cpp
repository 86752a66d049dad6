// The remembered window geometry; see window_memory.h.
#include "core/app/window_memory.h"

#include <algorithm>

#include "core/base/report.h"

namespace brisquel {

WindowPlacement WindowMemory::place(const std::string& label, Size described,
                                    const DisplayFacts& display) {
  WindowPlacement placement;
  auto it = remembered_.find(label);
  if (it == remembered_.end()) return placement;
  const WindowGeometry& g = it->second;
  tracked_[label] = Tracked{g, true};
  const auto scale = static_cast<std::uint32_t>(std::max(display.scale, 1));
  Size inner{std::max(described.width, 1u), std::max(described.height, 1u)};
  if (g.width > 0 && g.height > 0) {
    inner = Size{g.width / scale, g.height / scale};
    placement.inner = inner;
  }
  const Rect placed{g.x / static_cast<std::int32_t>(scale), g.y / static_cast<std::int32_t>(scale),
                    std::max(inner.width, 1u), std::max(inner.height, 1u)};
  if (position_reachable(placed, display.work_areas)) placement.position = {placed.x, placed.y};
  placement.maximize = g.maximized;
  placement.fullscreen = g.fullscreen;
  return placement;
}

void WindowMemory::report(const std::string& label, const WindowReport& report) {
  Tracked& t = tracked_[label];
  WindowGeometry& g = t.geometry;
  switch (report.kind) {
    case WindowReport::Kind::StateChanged:
      // prev_x and prev_y are only written: x and y already keep the place
      // before the window was maximised, as only the ordinary state is
      // tracked; the file keeps both because earlier readers require them.
      if (report.maximized && !g.maximized) {
        g.prev_x = g.x;
        g.prev_y = g.y;
      }
      g.maximized = report.maximized;
      g.fullscreen = report.fullscreen;
      return;
    case WindowReport::Kind::Configured: {
      g.maximized = report.maximized;
      g.fullscreen = report.fullscreen;
      if (report.maximized || report.fullscreen || report.minimized || report.withdrawn) return;
      if (report.inner.width == 0 || report.inner.height == 0) return;
      const auto scale = static_cast<std::uint32_t>(std::max(report.scale, 1));
      g.width = report.inner.width * scale;
      g.height = report.inner.height * scale;
      // Where the desktop tells no place, the one remembered elsewhere (X11)
      // stays for the next run there.
      if (report.position) {
        g.x = report.position->x * static_cast<std::int32_t>(scale);
        g.y = report.position->y * static_cast<std::int32_t>(scale);
      }
      t.known = true;
      return;
    }
    case WindowReport::Kind::Ended:
      if (!t.known) return;
      g.visible = report.visible;
      g.decorated = report.decorated;
      remembered_[label] = g;
      return;
  }
}

WindowMemory load_window_memory(const Environment& env) {
  auto directory = config_directory(env);
  return WindowMemory(directory ? load_window_states(*directory) : WindowStates{});
}

void save_window_memory(const Environment& env, const WindowMemory& memory) {
  auto directory = config_directory(env);
  if (!directory) return;
  report::ignored("cannot write the window geometry",
                  save_window_states(*directory, memory.remembered()), report::Level::Warning);
}

}  // namespace brisquel
