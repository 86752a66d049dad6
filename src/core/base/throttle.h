// At most one announcement per interval, and never a lost last one: a value
// that changes many times a second (the unread count a page reports on every
// message) is announced at once when the last announcement is old enough,
// otherwise once at the interval's end with whatever is latest by then.
//
// The throttle only decides; its owner sends and keeps the timer:
//   on a change:     changed() answers Now (send, then sent()), Later with a
//                    delay (start a timer) or Waiting (a timer runs already);
//   when it fires:   fired(), then send the latest value and call sent().
#pragma once

#include <chrono>
#include <optional>

#include "core/base/clock.h"

namespace brisquel {

class Throttle {
 public:
  struct Decision {
    enum class Kind { Now, Later, Waiting };
    Kind kind = Kind::Now;
    std::chrono::milliseconds delay{0};  // for Later: never 0
    bool operator==(const Decision&) const = default;
  };

  explicit Throttle(std::chrono::milliseconds interval,
                    MonotonicClock clock = system_monotonic_clock())
      : interval_(interval), clock_(std::move(clock)) {}

  Decision changed();
  void fired() { waiting_ = false; }
  void sent() { last_sent_ = clock_(); }
  bool waiting() const { return waiting_; }

 private:
  std::chrono::milliseconds interval_;
  MonotonicClock clock_;
  std::optional<MonotonicTime> last_sent_;
  bool waiting_ = false;
};

}  // namespace brisquel
