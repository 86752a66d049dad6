// Which load is the page and which the offline page, and what follows each;
// see offline_recovery.h.
#include "core/web/offline_recovery.h"

#include <utility>

#include "core/texts/offline_texts.h"
#include "core/web/offline_page.h"

namespace brisquel {

using Kind = RecoveryRequest::Kind;

OfflineRecovery::OfflineRecovery(MonotonicClock clock) : policy_(std::move(clock)) {}

// Decides what the new load is, testing in a fixed order: the awaited offline page, a redraw of
// the shown one, else a page load. Only the last reaches the policy, so drawing the offline page
// neither resets the retry schedule nor counts as an attempt.
RecoveryRequests OfflineRecovery::load_started(unsigned serial, const std::string& address) {
  serial_ = serial;
  started_ = true;
  const bool offline = !offline_pending_.empty() && offline_pending_ == address;
  // Cleared on a mismatch too: another load has overtaken the offline page, and a later start of
  // that address must count as the page.
  offline_pending_.clear();
  if (offline) {
    kind_ = LoadKind::OfflinePage;
    return {};
  }
  const bool own = !own_load_.empty() && own_load_ == address;
  own_load_.clear();
  // The engine answering a reload of the offline page by drawing it again:
  // that is no load of the service, and the user meant a retry.
  if (shown_offline_ && !own && address == failed_address()) {
    kind_ = LoadKind::OfflinePage;
    // Sets the flag and reads its old value, so that a second reload before user_retry() runs asks
    // for nothing more.
    if (std::exchange(user_retry_pending_, true)) return {};
    return {{Kind::RetryFromIdle}};
  }
  kind_ = LoadKind::Page;
  page_address_ = address;
  return carry(policy_.load_started(address));
}

// What is shown changes here, not at the start, because the old page stays up until a commit. A
// 503 commits as a page: the policy marks the load as failed and its retry is scheduled when the
// load finishes.
RecoveryRequests OfflineRecovery::load_committed(unsigned serial, int status) {
  if (!started_ || serial != serial_) return {};
  shown_offline_ = kind_ == LoadKind::OfflinePage;
  if (kind_ != LoadKind::Page) return {};
  return carry(policy_.response_status(status));
}

RecoveryRequests OfflineRecovery::load_finished(unsigned serial) {
  // The offline page's finish must not pass. After a LoadNow the policy already counts a load as
  // in flight, and would take this finish for its success and end the retries.
  if (!started_ || serial != serial_ || kind_ != LoadKind::Page) return {};
  kind_ = LoadKind::None;
  return carry(policy_.load_finished());
}

LoadFailureOutcome OfflineRecovery::load_failed(unsigned serial, const std::string& address,
                                                LoadFailure failure, const std::string& reason) {
  if (!started_ || serial != serial_ || kind_ != LoadKind::Page) return {};
  // Closes the load, so a finish reported after this failure under the same serial is dropped.
  kind_ = LoadKind::None;
  const bool offline = is_network_failure(failure);
  // Asked before the page is chosen, since the choice depends on its answer. A first network
  // failure normally gives ShowOfflinePage, then ArmTimer with 2000 ms; the next one 4000 ms.
  const RetryAction next = policy_.load_failed(failure);
  LoadFailureOutcome out{offline, {}};
  // An offline page that a load at once would replace before it starts is
  // not drawn: the view keeps what it shows.
  if (offline && !address.empty() && next.kind != RetryKind::LoadNow) {
    offline_pending_ = address;
    out.requests.push_back(
        {Kind::ShowOfflinePage, address, offline_reason(offline_texts(), failure, reason), {}});
  }
  for (auto& r : carry(next)) out.requests.push_back(std::move(r));
  return out;
}

RecoveryRequests OfflineRecovery::network_changed(bool usable) {
  return carry(policy_.connectivity_changed(usable));
}

RecoveryRequests OfflineRecovery::visibility_changed(bool visible) {
  return carry(policy_.visibility_changed(visible));
}

RecoveryRequests OfflineRecovery::resumed() { return carry(policy_.resumed()); }

// A timer that fires early loads nothing: with 500 ms left, the policy answers with a new ArmTimer
// for those 500 ms.
RecoveryRequests OfflineRecovery::retry_timer_fired() { return carry(policy_.timer_fired()); }

RecoveryRequests OfflineRecovery::probe_answered(bool answered) {
  return carry(policy_.probe_answered(answered));
}

RecoveryRequests OfflineRecovery::probe_expired() {
  // Empty when the probe was answered or a load started meanwhile; then no process is ended.
  // Otherwise the order becomes EndWebProcess, CancelTimer, Load.
  RecoveryRequests out = carry(policy_.probe_answered(false));
  // A web process stuck in a script would never start the new load: it
  // goes first, and the load brings a fresh one.
  if (!out.empty() && out.back().kind == Kind::Load)
    out.insert(out.begin(), RecoveryRequest{Kind::EndWebProcess});
  return out;
}

bool OfflineRecovery::take_navigation(const std::string& address, bool reload,
                                      const std::string& shown_address) {
  if (!shown_offline_) return false;
  // The client's own retry goes to the failed address too; taking it here would refuse each retry
  // and ask for another.
  if (!own_load_.empty() && own_load_ == address) return false;
  if (!reload && address != failed_address() && address != shown_address) return false;
  user_retry_pending_ = true;
  return true;
}

RecoveryRequests OfflineRecovery::user_retry() {
  // Reset before the early returns: left set, it would make load_started() swallow the next reload
  // without asking for a retry.
  user_retry_pending_ = false;
  // The request was queued for an idle, and another page may have committed since.
  if (!shown_offline_) return {};
  const std::string address = failed_address();
  if (address.empty()) return {};
  return load(address);
}

// The policy's address comes first because the retries aim at it; it is empty after a successful
// load, and the last page load stands in. Offline page starts never change either.
std::string OfflineRecovery::failed_address() const {
  return policy_.retry_address().empty() ? page_address_ : policy_.retry_address();
}

RecoveryRequests OfflineRecovery::carry(const RetryAction& action) {
  switch (action.kind) {
    case RetryKind::Nothing:
      return {};
    case RetryKind::LoadNow:
      return load(action.address);
    case RetryKind::ScheduleIn:
      return {{Kind::ArmTimer, {}, {}, action.delay}};
    case RetryKind::ProbePage:
      return {{Kind::Probe, {}, {}, action.delay}};
  }
  return {};
}

// Shared by policy retries and user_retry(). The latter leaves the policy's due time set until the
// load starts, so without CancelTimer first, the old timer could ask for a second load.
RecoveryRequests OfflineRecovery::load(const std::string& address) {
  // The load asked for now supersedes an offline page not started yet.
  offline_pending_.clear();
  own_load_ = address;
  return {{Kind::CancelTimer}, {Kind::Load, address, {}, {}}};
}

RecoveryAnswer OfflineRecovery::handle(const RecoveryEvent& e) {
  using Kind = RecoveryEvent::Kind;
  RecoveryAnswer answer;
  switch (e.kind) {
    case Kind::LoadStarted:
      answer.requests = load_started(e.serial, e.address);
      break;
    case Kind::LoadCommitted:
      answer.requests = load_committed(e.serial, e.status);
      break;
    case Kind::LoadFinished:
      answer.requests = load_finished(e.serial);
      break;
    case Kind::LoadFailed: {
      LoadFailureOutcome outcome = load_failed(e.serial, e.address, e.failure, e.reason);
      answer.handled = outcome.handled;
      answer.requests = std::move(outcome.requests);
      break;
    }
    case Kind::NetworkChanged:
      answer.requests = network_changed(e.on);
      break;
    case Kind::VisibilityChanged:
      answer.requests = visibility_changed(e.on);
      break;
    case Kind::Resumed:
      answer.requests = resumed();
      break;
    case Kind::RetryTimerFired:
      answer.requests = retry_timer_fired();
      break;
    case Kind::ProbeAnswered:
      answer.requests = probe_answered(e.on);
      break;
    case Kind::ProbeExpired:
      answer.requests = probe_expired();
      break;
    case Kind::Navigation:
      answer.handled = take_navigation(e.address, e.on, e.shown_address);
      if (answer.handled) answer.requests.push_back({RecoveryRequest::Kind::RetryFromIdle});
      break;
    case Kind::UserRetry:
      answer.requests = user_retry();
      break;
  }
  // Read after the event was handled. A LoadFailed that asks for the offline page still reports
  // the old state, as only a commit changes it.
  answer.offline_page_shown = offline_page_shown();
  return answer;
}

}  // namespace brisquel
