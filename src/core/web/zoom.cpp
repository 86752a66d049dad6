// Zoom steps and zoom.json; see zoom.h.
#include "core/web/zoom.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/base/config_file.h"

namespace brisquel {

int clamp_zoom(int percent) { return std::clamp(percent, kZoomMin, kZoomMax); }

// upper_bound() finds the first step strictly above the level: 100 and 105 both go to 110, and 300
// has none above it and stays.
int zoom_in(int percent) {
  auto next = std::upper_bound(kZoomSteps.begin(), kZoomSteps.end(), percent);
  return next == kZoomSteps.end() ? kZoomMax : *next;
}

// lower_bound() finds the first step not below the level, so the one before it is strictly lower:
// 100 goes to 90, 105 to 100, and 30 stays.
int zoom_out(int percent) {
  auto at = std::lower_bound(kZoomSteps.begin(), kZoomSteps.end(), percent);
  return at == kZoomSteps.begin() ? kZoomMin : *std::prev(at);
}

double zoom_factor(int percent) { return clamp_zoom(percent) / 100.0; }

int zoom_percent(double factor) {
  if (!std::isfinite(factor)) return kZoomDefault;
  const double percent = std::round(factor * 100.0);
  // The limits are compared while the value is still a double, because converting one that does
  // not fit an int is undefined.
  if (percent <= kZoomMin) return kZoomMin;
  if (percent >= kZoomMax) return kZoomMax;
  return static_cast<int>(percent);
}

std::optional<std::string> zoom_path(const Environment& env) {
  return config_file_path(env, "zoom.json");
}

Result<int> parse_zoom(std::string_view text) {
  auto value = parse_config_text(text);
  if (!value) return fail("malformed zoom.json: " + value.reason());
  // zoom_percent twice reads as discarded, which is no whole number.
  if (!value->is_object() || value->size() != 1 || !value->contains("zoom_percent")) {
    return fail("malformed zoom.json");
  }
  const ConfigValue& level = (*value)["zoom_percent"];
  if (!level.is_number_integer()) return fail("zoom_percent is not a whole number");
  // An unsigned number past the signed range turns negative here.
  const auto percent = level.get<std::int64_t>();
  // Checked in 64 bits before narrowing, so a huge number cannot wrap into the range.
  if (percent < kZoomMin || percent > kZoomMax) return fail("zoom_percent out of range");
  return static_cast<int>(percent);
}

// Clamping keeps the text within the range parse_zoom() accepts on the next load.
std::string serialize_zoom(int percent) {
  return "{\n  \"zoom_percent\": " + std::to_string(clamp_zoom(percent)) + "\n}\n";
}

int load_zoom(const Environment& env) {
  return load_config_file(zoom_path(env), 4096, parse_zoom, kZoomDefault);
}

Status save_zoom(int percent, const Environment& env) {
  return save_config_file(zoom_path(env), serialize_zoom(percent));
}

}  // namespace brisquel
