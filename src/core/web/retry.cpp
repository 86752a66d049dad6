// The retry state machine for coming back after an outage; see retry.h.
#include "core/web/retry.h"

#include <algorithm>
#include <utility>

namespace brisquel {

using std::chrono::milliseconds;

milliseconds retry_pause(int retries_before) {
  constexpr milliseconds kFirst{2000};
  constexpr milliseconds kLongest{60000};
  // 2 s doubled five times is past the cap already.
  const int doublings = std::clamp(retries_before, 0, 5);
  return std::min(kFirst * (1 << doublings), kLongest);
}

RetryPolicy::RetryPolicy(MonotonicClock clock) : clock_(std::move(clock)) {}

RetryAction RetryPolicy::load_started(const std::string& address) {
  in_flight_ = true;
  this_load_failed_ = false;
  probe_pending_ = false;
  current_address_ = address;
  // The load in flight decides what comes next; a timer still set is stale.
  due_.reset();
  return {};
}

RetryAction RetryPolicy::response_status(int status) {
  if (in_flight_ && status >= 500 && status <= 599) this_load_failed_ = true;
  return {};
}

RetryAction RetryPolicy::load_failed(LoadFailure failure) {
  if (!in_flight_) return {};
  in_flight_ = false;
  if (is_network_failure(failure)) return retry_after_failure();
  // A cancelled retry (the user navigated, a stop) must not end the retries;
  // a refused navigation of a healthy page changes nothing.
  return failing_ && !due_ ? schedule_next() : RetryAction{};
}

RetryAction RetryPolicy::load_finished() {
  if (!in_flight_) return {};  // the failure was handled when it came
  in_flight_ = false;
  if (this_load_failed_) return retry_after_failure();
  failing_ = false;
  retry_at_once_ = false;
  retries_ = 0;
  retry_address_.clear();
  due_.reset();
  return {};
}

RetryAction RetryPolicy::connectivity_changed(bool available) {
  const Network before = network_;
  network_ = available ? Network::Up : Network::Down;
  if (!available) {
    retry_at_once_ = false;
    if (held_back()) due_.reset();
    return {};
  }
  if (before != Network::Down || !failing_) return {};
  retries_ = 0;
  if (in_flight_) {
    retry_at_once_ = true;
    return {};
  }
  return load_now();
}

RetryAction RetryPolicy::visibility_changed(bool visible) {
  const bool before = visible_;
  visible_ = visible;
  if (!visible) {
    if (held_back()) due_.reset();
    return {};
  }
  // Shown again after the retries were held back: the user is looking now.
  if (!before && failing_ && !in_flight_ && !due_) return load_now();
  return {};
}

RetryAction RetryPolicy::timer_fired() {
  if (!failing_ || !due_ || in_flight_) return {};
  const auto now = clock_();
  if (now < *due_) {
    return {RetryKind::ScheduleIn, {}, std::chrono::ceil<milliseconds>(*due_ - now)};
  }
  due_.reset();
  if (held_back()) return {};
  return load_now();
}

RetryAction RetryPolicy::resumed() {
  retries_ = 0;
  probe_pending_ = false;
  if (in_flight_ || held_back()) return {};
  if (failing_) {
    due_.reset();
    return load_now();
  }
  if (current_address_.empty()) return {};
  probe_pending_ = true;
  return {RetryKind::ProbePage, {}, kProbeTimeout};
}

RetryAction RetryPolicy::probe_answered(bool answered) {
  if (!probe_pending_) return {};
  probe_pending_ = false;
  if (answered || in_flight_ || held_back()) return {};
  retry_address_ = current_address_;
  return load_now();
}

RetryAction RetryPolicy::retry_after_failure() {
  failing_ = true;
  retry_address_ = current_address_;
  // The network came back while this load was in flight: that retry is owed
  // now, whether the load failed before a response or with a 5xx.
  if (std::exchange(retry_at_once_, false)) {
    retries_ = 0;
    if (!held_back()) return load_now();
  }
  return schedule_next();
}

RetryAction RetryPolicy::schedule_next() {
  if (held_back()) {
    due_.reset();
    return {};
  }
  const milliseconds pause = retry_pause(retries_);
  ++retries_;
  due_ = clock_() + pause;
  return {RetryKind::ScheduleIn, {}, pause};
}

RetryAction RetryPolicy::load_now() {
  if (retry_address_.empty()) return {};
  in_flight_ = true;
  this_load_failed_ = false;
  current_address_ = retry_address_;
  due_.reset();
  return {RetryKind::LoadNow, retry_address_, milliseconds{0}};
}

}  // namespace brisquel
