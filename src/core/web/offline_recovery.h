// Coming back after the network, the service or the laptop was away, on the
// `content` web view: which load is the service page and which the client's
// offline page, when the offline page stands in for a failed load, and when
// the page is loaded again. The adapter numbers each load the engine starts
// and reports its events with that serial, so an event of a superseded load
// is never taken for the current one; it carries out the requests that come
// back in order. The retry schedule itself is RetryPolicy's.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "core/web/load_failure.h"
#include "core/web/retry.h"

namespace brisquel {

struct RecoveryRequest {
  enum class Kind {
    Load,             // load `address`
    ShowOfflinePage,  // the offline page saying `reason`, as alternate content for `address`
    ArmTimer,         // call retry_timer_fired() after `delay`; replaces an armed one
    CancelTimer,
    Probe,          // evaluate a short script; probe_answered(), or probe_expired() after `delay`
    EndWebProcess,  // the page is stuck: end its process before the load that follows
    RetryFromIdle,  // call user_retry() from an idle, outside the engine's callback
  };
  Kind kind = Kind::Load;
  std::string address;
  std::string reason;
  std::chrono::milliseconds delay{0};
  std::string html;  // ShowOfflinePage: the page itself, as the application draws it

  bool operator==(const RecoveryRequest&) const = default;
};

using RecoveryRequests = std::vector<RecoveryRequest>;

struct LoadFailureOutcome {
  bool handled = false;  // the offline page stands in; the engine's error page is not drawn
  RecoveryRequests requests;
};

// One of the events the adapter reports, for an owner that forwards them
// all through one callback.
struct RecoveryEvent {
  enum class Kind {
    LoadStarted,        // serial, address
    LoadCommitted,      // serial, status
    LoadFinished,       // serial
    LoadFailed,         // serial, address, failure, reason
    NetworkChanged,     // on: usable
    VisibilityChanged,  // on: visible
    Resumed,
    RetryTimerFired,
    ProbeAnswered,  // on: answered
    ProbeExpired,
    Navigation,  // address, on: a reload, shown_address
    UserRetry,
  };
  Kind kind = Kind::LoadStarted;
  unsigned serial = 0;
  std::string address;
  std::string shown_address;
  int status = 0;
  LoadFailure failure = LoadFailure::Other;
  std::string reason;
  bool on = false;
};

struct RecoveryAnswer {
  // LoadFailed: the offline page stands in, the engine's error page is not
  // drawn. Navigation: the adapter refuses it; it comes back as a user retry.
  bool handled = false;
  RecoveryRequests requests;
  bool offline_page_shown = false;  // after the event
};

class OfflineRecovery {
 public:
  explicit OfflineRecovery(MonotonicClock clock);

  RecoveryRequests load_started(unsigned serial, const std::string& address);
  // `status`: the top-level response's HTTP status, 0 when there is none.
  RecoveryRequests load_committed(unsigned serial, int status);
  RecoveryRequests load_finished(unsigned serial);
  // `reason`: the engine's words for the failure.
  LoadFailureOutcome load_failed(unsigned serial, const std::string& address, LoadFailure failure,
                                 const std::string& reason);

  RecoveryRequests network_changed(bool usable);
  RecoveryRequests visibility_changed(bool visible);
  RecoveryRequests resumed();
  RecoveryRequests retry_timer_fired();
  RecoveryRequests probe_answered(bool answered);
  RecoveryRequests probe_expired();

  // A navigation of the page's top frame. While the offline page shows, a
  // reload or a navigation to the failed address ("Try again") is the user's
  // retry: the engine would only draw the alternate content again. Taken
  // (true: the adapter refuses it) it comes back as RetryFromIdle.
  bool take_navigation(const std::string& address, bool reload, const std::string& shown_address);
  RecoveryRequests user_retry();

  // Any of the above, as an event.
  RecoveryAnswer handle(const RecoveryEvent& event);

  // The committed page is the offline page (page commands are refused there).
  bool offline_page_shown() const { return shown_offline_; }

 private:
  enum class LoadKind { None, Page, OfflinePage };

  std::string failed_address() const;
  RecoveryRequests carry(const RetryAction& action);
  RecoveryRequests load(const std::string& address);

  RetryPolicy policy_;
  unsigned serial_ = 0;  // the load started last
  bool started_ = false;
  LoadKind kind_ = LoadKind::None;
  bool shown_offline_ = false;
  // The offline page asked for and not started yet: only a start of its
  // address, with no load asked for since, is that page.
  std::string offline_pending_;
  // The load the client asked for, until it starts: its start is the page's,
  // even where the offline page's address is the same.
  std::string own_load_;
  std::string page_address_;  // the address of the last page load
  bool user_retry_pending_ = false;
};

}  // namespace brisquel
