// The clocks the timing policies read, injectable so that tests can step
// time by hand instead of sleeping: the monotonic clock for intervals, the
// wall clock for times the user named (quiet hours end at 08:00, whatever
// the machine slept through or the clock was set to).
#pragma once

#include <chrono>
#include <functional>

namespace brisquel {

using MonotonicTime = std::chrono::steady_clock::time_point;
using MonotonicClock = std::function<MonotonicTime()>;

inline MonotonicClock system_monotonic_clock() {
  return [] { return std::chrono::steady_clock::now(); };
}

using WallTime = std::chrono::system_clock::time_point;
using WallClock = std::function<WallTime()>;

inline WallClock system_wall_clock() {
  return [] { return std::chrono::system_clock::now(); };
}

}  // namespace brisquel
