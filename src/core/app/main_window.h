// The main window and its `content` web view: creation, fitting the web view
// to the window's inner area, close requests, and bringing the window forward.
#pragma once

#include <cstdint>
#include <string>

#include "core/app/platform.h"
#include "core/base/result.h"

namespace brisquel {

struct App;

inline constexpr Size kInitialInnerSize{1200, 820};
inline constexpr Size kMinimumInnerSize{380, 560};

Status create_main_window(App& app, bool start_in_background);
void layout_main_window(App& app);
CloseDecision handle_window_event(App& app, const std::string& label, const WindowEvent& event);
void show_main_window(App& app);
bool main_window_focused(App& app);

}  // namespace brisquel
