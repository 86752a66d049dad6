// The remembered geometry of the client's windows across runs: how a new
// window is placed from it, which of the desktop's reports change it, and
// what is written when the client ends. Only a window's ordinary state
// (neither maximised, fullscreen, minimised nor withdrawn) is remembered as
// its size and place, so that leaving a maximised or fullscreen window next
// time restores a sensible size and place.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "core/app/platform.h"
#include "core/app/window_state.h"
#include "core/base/files.h"

namespace brisquel {

class WindowMemory {
 public:
  explicit WindowMemory(WindowStates remembered = {}) : remembered_(std::move(remembered)) {}

  // The window's remembered size (physical pixels over the scale), its place
  // where one of the work areas still reaches it, and its state; `described`
  // is the description's size, which stands when nothing is remembered.
  WindowPlacement place(const std::string& label, Size described, const DisplayFacts& display);

  // A report of the desktop about the window.
  void report(const std::string& label, const WindowReport& report);

  // What the file holds: every window ended so far, and the ones read from
  // the file that this run did not open.
  const WindowStates& remembered() const { return remembered_; }

 private:
  struct Tracked {
    WindowGeometry geometry;
    bool known = false;  // placed from the file, or configured in an ordinary state
  };
  WindowStates remembered_;
  std::map<std::string, Tracked> tracked_;
};

// The memory as the configuration directory holds it; none without one.
WindowMemory load_window_memory(const Environment& env);

// Writes the geometry file; a failure is logged, and the windows open at
// their default size and place next time.
void save_window_memory(const Environment& env, const WindowMemory& memory);

}  // namespace brisquel
