// The client's keys and Ctrl+wheel zoom on the `content` web view, decided
// here from what the adapter reports: the level the view is zoomed to, kept
// in zoom.json, and what each key does to the view, the window or the client.
#pragma once

#include "core/app/platform.h"
#include "core/web/keys.h"
#include "core/web/zoom.h"

namespace brisquel {

struct App;

// The page zoom of the `content` view; user-interface thread only.
struct PageZoom {
  int percent = kZoomDefault;
  WheelZoom wheel;
};

// The remembered level, read once at start-up; the view starts at it.
void load_page_zoom(App& app);

// A key at `moment`; true when the client took it from the page.
bool page_key(App& app, const KeyPress& press, KeyMoment moment);
void page_key_released(App& app, const KeyPress& press);
// A wheel step; true when it zoomed (Ctrl held) rather than scrolled.
bool page_wheel(App& app, const WheelStep& step);

}  // namespace brisquel
