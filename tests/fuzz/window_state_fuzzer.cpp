// The window-geometry reader on arbitrary .window-state.json text. Its answer
// must agree with a plain reading of the format (one member per label, kept
// only when every field is there once with their types and ranges), the
// written text must read back to the same geometry and be written the same
// way again, and the reachability test must cope with any remembered place.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/platform.h"
#include "core/app/window_state.h"
#include "core/base/json.h"
#include "support/fuzz_check.h"

namespace {

using brisquel::Json;
using brisquel::WindowGeometry;
using brisquel::WindowStates;
using brisquel::fuzz::check;

template <class Int>
std::optional<Int> whole_number(const Json& object, const char* name) {
  if (!object.contains(name)) return std::nullopt;
  const Json& v = object.at(name);
  if (v.is_number_unsigned()) {
    const auto n = v.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) return std::nullopt;
    return static_cast<Int>(n);
  }
  if (v.is_number_integer()) {
    const auto n = v.get<std::int64_t>();
    if (n < static_cast<std::int64_t>(std::numeric_limits<Int>::min()) ||
        n > static_cast<std::int64_t>(std::numeric_limits<Int>::max())) {
      return std::nullopt;
    }
    return static_cast<Int>(n);
  }
  return std::nullopt;
}

std::optional<bool> flag(const Json& object, const char* name) {
  if (!object.contains(name) || !object.at(name).is_boolean()) return std::nullopt;
  return object.at(name).get<bool>();
}

std::optional<WindowGeometry> reference_geometry(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto width = whole_number<std::uint32_t>(value, "width");
  const auto height = whole_number<std::uint32_t>(value, "height");
  const auto x = whole_number<std::int32_t>(value, "x");
  const auto y = whole_number<std::int32_t>(value, "y");
  const auto prev_x = whole_number<std::int32_t>(value, "prev_x");
  const auto prev_y = whole_number<std::int32_t>(value, "prev_y");
  const auto maximized = flag(value, "maximized");
  const auto visible = flag(value, "visible");
  const auto decorated = flag(value, "decorated");
  const auto fullscreen = flag(value, "fullscreen");
  if (!width || !height || !x || !y || !prev_x || !prev_y || !maximized || !visible || !decorated ||
      !fullscreen) {
    return std::nullopt;
  }
  return WindowGeometry{*width,  *height,    *x,       *y,         *prev_x,
                        *prev_y, *maximized, *visible, *decorated, *fullscreen};
}

WindowStates reference_states(std::string_view text) {
  WindowStates states;
  // No JSON text holds a raw NUL byte; the library's reader would stop at one.
  if (text.find('\0') != std::string_view::npos) return states;
  // A member given twice anywhere in a label's entry, or the label itself
  // given twice, discards that window; the library would keep the last copy.
  std::vector<std::set<std::string>> open_objects;
  std::set<std::string> discarded;
  std::string label;
  const auto watch = [&](int, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::object_start) open_objects.emplace_back();
    if (event == Json::parse_event_t::object_end && !open_objects.empty()) open_objects.pop_back();
    if (event == Json::parse_event_t::key && !open_objects.empty()) {
      const std::string key = parsed.get<std::string>();
      if (open_objects.size() == 1) label = key;
      if (!open_objects.back().insert(key).second) discarded.insert(label);
    }
    return true;
  };
  const Json root = Json::parse(text, watch, /*allow_exceptions=*/false);
  if (!root.is_object()) return states;
  for (const auto& [name, value] : root.items()) {
    if (discarded.contains(name)) continue;
    if (auto geometry = reference_geometry(value)) states[name] = *geometry;
  }
  return states;
}

std::string describe(const WindowStates& states) {
  std::string out;
  for (const auto& [label, g] : states) {
    out += label + "=" + std::to_string(g.width) + "x" + std::to_string(g.height) + "+" +
           std::to_string(g.x) + "+" + std::to_string(g.y) + " ";
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const WindowStates states = brisquel::parse_window_states(text);
  check(states == reference_states(text), "read the geometry differently from its format", text,
        describe(states));

  const std::string written = brisquel::serialize_window_states(states);
  const WindowStates again = brisquel::parse_window_states(written);
  check(again == states, "the written geometry reads back different", written, describe(again));
  check(brisquel::serialize_window_states(again) == written, "the geometry is written unstably",
        written);

  // Remembered places as start-up tests them against typical monitors.
  const std::vector<brisquel::Rect> work_areas = {{0, 0, 1920, 1050}, {1920, -200, 2560, 1440}};
  for (const auto& [label, g] : states) {
    (void)brisquel::position_reachable({g.x, g.y, g.width, g.height}, work_areas);
    (void)brisquel::position_reachable({g.prev_x, g.prev_y, g.width, g.height}, work_areas);
    (void)brisquel::position_reachable({g.x, g.y, g.width, g.height}, {});
  }
  return 0;
}
