// The window geometry file: its format, reading, writing and the check that a
// remembered place is still reachable.
#include "core/app/window_state.h"

#include <algorithm>
#include <limits>

#include "core/base/config_file.h"
#include "core/base/json.h"

namespace brisquel {
namespace {

template <class Int>
bool read_integer(const ConfigValue& object, const char* name, Int& out) {
  auto it = object.find(name);
  if (it == object.end()) return false;
  // Whole numbers only: the writer never produces fractions, and a float such
  // as 1e30 must not wrap around into a plausible size.
  if (it->is_number_unsigned()) {
    auto v = it->template get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) return false;
    out = static_cast<Int>(v);
    return true;
  }
  if (it->is_number_integer()) {
    auto v = it->template get<std::int64_t>();
    if (v < static_cast<std::int64_t>(std::numeric_limits<Int>::min()) ||
        v > static_cast<std::int64_t>(std::numeric_limits<Int>::max())) {
      return false;
    }
    out = static_cast<Int>(v);
    return true;
  }
  return false;
}

bool read_boolean(const ConfigValue& object, const char* name, bool& out) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

bool read_geometry(const ConfigValue& value, WindowGeometry& g) {
  return value.is_object() && read_integer(value, "width", g.width) &&
         read_integer(value, "height", g.height) && read_integer(value, "x", g.x) &&
         read_integer(value, "y", g.y) && read_integer(value, "prev_x", g.prev_x) &&
         read_integer(value, "prev_y", g.prev_y) && read_boolean(value, "maximized", g.maximized) &&
         read_boolean(value, "visible", g.visible) &&
         read_boolean(value, "decorated", g.decorated) &&
         read_boolean(value, "fullscreen", g.fullscreen);
}

std::string file_in(const std::string& directory) {
  return directory + "/" + std::string(kWindowStateFile);
}

// The entries of the file; a failure when it is not one JSON object.
Result<WindowStates> read_window_states(std::string_view text) {
  auto root = parse_config_text(text);
  if (!root) return root.error();
  if (!root->is_object()) return fail("not a JSON object");
  WindowStates states;
  // A label or a member given twice reads as discarded: no geometry, so only
  // that label is left out, as with any other malformed entry.
  for (const auto& [label, value] : root->items()) {
    WindowGeometry g;
    if (read_geometry(value, g)) states[label] = g;
  }
  return states;
}

}  // namespace

WindowStates parse_window_states(std::string_view text) {
  return read_window_states(text).value_or(WindowStates{});
}

std::string serialize_window_states(const WindowStates& states) {
  Json root = Json::object();
  for (const auto& [label, g] : states) {
    root[label] = Json{{"width", g.width},
                       {"height", g.height},
                       {"x", g.x},
                       {"y", g.y},
                       {"prev_x", g.prev_x},
                       {"prev_y", g.prev_y},
                       {"maximized", g.maximized},
                       {"visible", g.visible},
                       {"decorated", g.decorated},
                       {"fullscreen", g.fullscreen}};
  }
  // Labels are the client's own ASCII names, but a replaced character beats an
  // exception should one ever not be.
  return root.dump(-1, ' ', false, Json::error_handler_t::replace);
}

WindowStates load_window_states(const std::string& directory) {
  return load_config_file(file_in(directory), 1 << 20, read_window_states, WindowStates{});
}

Status save_window_states(const std::string& directory, const WindowStates& states) {
  return save_config_file(file_in(directory), serialize_window_states(states));
}

bool position_reachable(const Rect& window, const std::vector<Rect>& work_areas) {
  const std::int64_t band_height = std::min<std::int64_t>(window.height, 32);
  const std::int64_t need_width = std::min<std::int64_t>(window.width, 64);
  const std::int64_t need_height = std::min<std::int64_t>(band_height, 16);
  if (need_width <= 0 || need_height <= 0) return false;
  const std::int64_t left = window.x;
  const std::int64_t top = window.y;
  const std::int64_t right = left + window.width;
  const std::int64_t bottom = top + band_height;
  for (const Rect& area : work_areas) {
    const std::int64_t a_right = std::int64_t{area.x} + area.width;
    const std::int64_t a_bottom = std::int64_t{area.y} + area.height;
    const std::int64_t w = std::min(right, a_right) - std::max(left, std::int64_t{area.x});
    const std::int64_t h = std::min(bottom, a_bottom) - std::max(top, std::int64_t{area.y});
    if (w >= need_width && h >= need_height) return true;
  }
  return false;
}

}  // namespace brisquel
