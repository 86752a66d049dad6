// The page zoom: the steps browsers use, stepping in and out from any level,
// and the remembered level in zoom.json beside settings.json (whose bytes
// never change for it).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/files.h"
#include "core/base/result.h"

namespace brisquel {

// Zoom levels in percent, as browsers step through them.
inline constexpr std::array<int, 13> kZoomSteps = {30,  50,  67,  80,  90,  100, 110,
                                                   125, 150, 175, 200, 250, 300};
inline constexpr int kZoomDefault = 100;
inline constexpr int kZoomMin = kZoomSteps.front();
inline constexpr int kZoomMax = kZoomSteps.back();

// The level brought into 30 to 300 %.
int clamp_zoom(int percent);
// The next step above (below) the level; a level between two steps goes to
// the nearer step in that direction, and the ends stay where they are.
int zoom_in(int percent);
int zoom_out(int percent);
// The engine's zoom factor for a level (1.0 at 100 %), and back, rounded to
// whole percent and clamped.
double zoom_factor(int percent);
int zoom_percent(double factor);

// The full path of zoom.json, or nothing without a configuration directory.
std::optional<std::string> zoom_path(const Environment& env);

// The file's text: exactly {"zoom_percent": <integer 30..300>}, with JSON
// white space anywhere. Anything else fails.
Result<int> parse_zoom(std::string_view text);
// "{\n  \"zoom_percent\": 125\n}\n".
std::string serialize_zoom(int percent);

// The remembered level; 100 % when the file is missing, unreadable,
// malformed or out of range.
int load_zoom(const Environment& env);
// Replaces zoom.json atomically with the clamped level. Without a
// configuration directory the level lives on in the view only: a success.
Status save_zoom(int percent, const Environment& env);

}  // namespace brisquel
