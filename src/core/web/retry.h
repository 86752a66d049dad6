// Coming back after the network, the service or the laptop was away: when to
// load the service page again after a failed load, as a small state machine.
// The adapter reports what happened (loads, HTTP status, connectivity, window
// visibility, timer, resume from suspend) and carries out the action that
// comes back. Time comes from an injected clock.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "core/base/clock.h"
#include "core/web/load_failure.h"

namespace brisquel {

enum class RetryKind {
  Nothing,
  LoadNow,     // load `address` now
  ScheduleIn,  // call timer_fired() after `delay`; replaces any timer set before
  ProbePage,   // evaluate a short script in the page; report with probe_answered()
};

struct RetryAction {
  RetryKind kind = RetryKind::Nothing;
  std::string address;
  std::chrono::milliseconds delay{0};

  bool operator==(const RetryAction&) const = default;
};

// The pause before the retry after `retries_before` retries: 2 s, 4 s, 8 s …
// up to 60 s.
std::chrono::milliseconds retry_pause(int retries_before);

// How long the page gets to answer the probe after a resume.
inline constexpr std::chrono::milliseconds kProbeTimeout{3000};

class RetryPolicy {
 public:
  explicit RetryPolicy(MonotonicClock clock);

  // Loads of the `content` web view's top-level page, as the engine reports
  // them. The alternate-content load that shows the offline page in place of
  // a failed one is the client's own drawing, not a load: it is not reported.
  RetryAction load_started(const std::string& address);
  // The status of the top-level response; 5xx makes the load a failure.
  RetryAction response_status(int status);
  // The load failed before a response. A network failure is retried; any
  // other failure leaves the state as it was.
  RetryAction load_failed(LoadFailure failure);
  // The load ended; without a failure or a 5xx it was a success.
  RetryAction load_finished();

  // The network monitor's report. Coming back after being down retries at once.
  RetryAction connectivity_changed(bool available);
  RetryAction visibility_changed(bool visible);
  RetryAction timer_fired();
  // The machine woke from suspend.
  RetryAction resumed();
  // The probe after a resume: whether the page answered within kProbeTimeout.
  RetryAction probe_answered(bool answered);

  // The last load of the page failed and the policy is bringing it back.
  bool failing() const { return failing_; }
  bool load_in_flight() const { return in_flight_; }
  // The page the user was on when loading failed; retries load it.
  const std::string& retry_address() const { return retry_address_; }

 private:
  enum class Network { Unknown, Up, Down };

  bool held_back() const { return !visible_ && network_ == Network::Down; }
  // The load in flight failed (network or 5xx): retry, at once if owed.
  RetryAction retry_after_failure();
  RetryAction schedule_next();
  RetryAction load_now();

  MonotonicClock clock_;
  bool in_flight_ = false;
  bool this_load_failed_ = false;
  bool failing_ = false;
  bool retry_at_once_ = false;  // the network came back while a load hung
  bool probe_pending_ = false;
  bool visible_ = true;
  Network network_ = Network::Unknown;
  int retries_ = 0;
  std::string current_address_;
  std::string retry_address_;
  std::optional<std::chrono::steady_clock::time_point> due_;
};

}  // namespace brisquel
