// The reload pause after repeated web-process crashes; see crash_backoff.h.
#include "core/web/crash_backoff.h"

namespace brisquel {

// Spaces out reloads by timing each crash against the previous one: crashes at 0, 4 and 10 seconds
// wait 0, 5000 and 0 ms.
std::chrono::milliseconds CrashBackoff::crashed() {
  const MonotonicTime now = clock_();
  const bool recent = last_crash_ && now - *last_crash_ < kPause;
  last_crash_ = now;
  return recent ? kPause : std::chrono::milliseconds{0};
}

std::optional<std::chrono::milliseconds> reload_after_end(CrashBackoff& crashes,
                                                          WebProcessEnd end) {
  // Returning before crashed() keeps a requested end from being recorded as a crash.
  if (end == WebProcessEnd::ByClient) return std::nullopt;
  return crashes.crashed();
}

}  // namespace brisquel
