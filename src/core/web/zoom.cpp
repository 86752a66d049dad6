// Zoom steps and zoom.json; see zoom.h.
#include "core/web/zoom.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/base/json.h"
#include "core/base/utf8.h"

namespace brisquel {

int clamp_zoom(int percent) { return std::clamp(percent, kZoomMin, kZoomMax); }

int zoom_in(int percent) {
  auto next = std::upper_bound(kZoomSteps.begin(), kZoomSteps.end(), percent);
  return next == kZoomSteps.end() ? kZoomMax : *next;
}

int zoom_out(int percent) {
  auto at = std::lower_bound(kZoomSteps.begin(), kZoomSteps.end(), percent);
  return at == kZoomSteps.begin() ? kZoomMin : *std::prev(at);
}

double zoom_factor(int percent) { return clamp_zoom(percent) / 100.0; }

int zoom_percent(double factor) {
  if (!std::isfinite(factor)) return kZoomDefault;
  const double percent = std::round(factor * 100.0);
  if (percent <= kZoomMin) return kZoomMin;
  if (percent >= kZoomMax) return kZoomMax;
  return static_cast<int>(percent);
}

std::optional<std::string> zoom_path(const Environment& env) {
  return config_file_path(env, "zoom.json");
}

Result<int> parse_zoom(std::string_view text) {
  if (!utf8::is_valid(text) || text.find('\0') != std::string_view::npos) {
    return fail("zoom.json is not JSON text");
  }
  // The reader would skip a byte order mark; the file is written without one.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") return fail("zoom.json starts with a byte order mark");
  // The tree keeps one of two equal keys; the callback sees both.
  int keys = 0;
  Json::parser_callback_t count_keys = [&keys](int depth, Json::parse_event_t event, Json&) {
    if (event == Json::parse_event_t::key && depth == 1) ++keys;
    return true;
  };
  Json value = Json::parse(text, count_keys, /*allow_exceptions=*/false, /*ignore_comments=*/false);
  if (value.is_discarded() || !value.is_object() || keys != 1 || !value.contains("zoom_percent")) {
    return fail("malformed zoom.json");
  }
  const Json& level = value["zoom_percent"];
  if (!level.is_number_integer()) return fail("zoom_percent is not a whole number");
  const auto percent = level.get<std::int64_t>();
  if (percent < kZoomMin || percent > kZoomMax) return fail("zoom_percent out of range");
  return static_cast<int>(percent);
}

std::string serialize_zoom(int percent) {
  return "{\n  \"zoom_percent\": " + std::to_string(clamp_zoom(percent)) + "\n}\n";
}

int load_zoom(const Environment& env) {
  auto path = zoom_path(env);
  if (!path) return kZoomDefault;
  auto text = read_regular_file(*path, 4096);
  if (!text) return kZoomDefault;
  return parse_zoom(*text).value_or(kZoomDefault);
}

Status save_zoom(int percent, const Environment& env) {
  auto path = zoom_path(env);
  if (!path) return fail("no configuration directory");
  return write_file_atomically(*path, serialize_zoom(percent));
}

}  // namespace brisquel
