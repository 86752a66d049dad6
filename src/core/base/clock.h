// The monotonic clock the timing policies read, injectable so that tests
// can step time by hand instead of sleeping.
#pragma once

#include <chrono>
#include <functional>

namespace brisquel {

using MonotonicTime = std::chrono::steady_clock::time_point;
using MonotonicClock = std::function<MonotonicTime()>;

inline MonotonicClock system_monotonic_clock() {
  return [] { return std::chrono::steady_clock::now(); };
}

}  // namespace brisquel
