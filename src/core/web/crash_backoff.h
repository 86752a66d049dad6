// When to reload a web view whose web process died: at once after a lone
// crash, after a pause when it dies again soon after the last reload, so a
// page that kills its process on every load is not restarted in a tight loop.
#pragma once

#include <chrono>
#include <optional>

#include "core/app/platform.h"
#include "core/base/clock.h"

namespace brisquel {

class CrashBackoff {
 public:
  // A crash within `pause` of the previous one waits `pause` before reloading.
  static constexpr std::chrono::milliseconds kPause{5000};

  explicit CrashBackoff(MonotonicClock clock = system_monotonic_clock())
      : clock_(std::move(clock)) {}

  // The web process died now: how long to wait before reloading.
  std::chrono::milliseconds crashed();

 private:
  MonotonicClock clock_;
  std::optional<MonotonicTime> last_crash_;
};

// What follows the end of a view's web process: a crash, or the memory
// ceiling, reloads the view after the back-off's pause; an end the client
// asked for leaves it.
std::optional<std::chrono::milliseconds> reload_after_end(CrashBackoff& crashes, WebProcessEnd end);

}  // namespace brisquel
