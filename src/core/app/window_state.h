// The remembered geometry of the client's windows, kept across runs in
// `.window-state.json` in the configuration directory. One member per window
// label; sizes and positions are in physical pixels. `visible` and
// `decorated` are written for completeness but never applied.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/platform.h"
#include "core/base/result.h"

namespace brisquel {

inline constexpr std::string_view kWindowStateFile = ".window-state.json";

struct WindowGeometry {
  std::uint32_t width = 0;  // inner size
  std::uint32_t height = 0;
  std::int32_t x = 0;  // outer position
  std::int32_t y = 0;
  // The position when the window was last maximised: written for the
  // readers that require it, never applied (x, y keep the ordinary place).
  std::int32_t prev_x = 0;
  std::int32_t prev_y = 0;
  bool maximized = false;
  bool visible = false;
  bool decorated = true;
  bool fullscreen = false;
  bool operator==(const WindowGeometry&) const = default;
};

using WindowStates = std::map<std::string, WindowGeometry>;

// Reads the file's text. A text that is not a JSON object yields nothing; a
// label whose value lacks a member or has one of the wrong type or range, or
// a label or member given twice, is left out on its own. Unknown members are
// ignored.
WindowStates parse_window_states(std::string_view text);
std::string serialize_window_states(const WindowStates& states);

// The file in a directory; a missing, unreadable or malformed file yields
// nothing remembered.
WindowStates load_window_states(const std::string& directory);
Status save_window_states(const std::string& directory, const WindowStates& states);

// Whether a window placed at `window` (logical pixels) could still be reached
// by the user: its top band, where the title bar sits, must overlap one of the
// monitors' work areas by a grabbable amount.
bool position_reachable(const Rect& window, const std::vector<Rect>& work_areas);

}  // namespace brisquel
