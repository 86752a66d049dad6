#include "core/web/offline_recovery.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/texts/offline_texts.h"
#include "core/web/offline_page.h"

namespace brisquel {
namespace {

using namespace std::chrono_literals;
using Kind = RecoveryRequest::Kind;

const std::string kHome = "https://service.test/";
const std::string kInbox = "https://service.test/inbox";

// The engine as the adapter sees it: loads numbered as they start, one
// retry timer, and the requests the machine makes carried out as the
// adapter does (a load or an offline page asked for is only started when
// the test says the engine started it).
class Recovery : public ::testing::Test {
 protected:
  std::chrono::steady_clock::time_point now{};
  OfflineRecovery machine{[this] { return now; }};
  unsigned serial = 0;
  std::optional<std::chrono::milliseconds> timer;  // armed, and for how long
  std::optional<std::string> load_asked;           // the last Load asked for
  std::optional<RecoveryRequest> offline_asked;    // the last offline page asked for
  bool idle_retry = false;

  void carry(const RecoveryRequests& requests) {
    for (const auto& q : requests) {
      switch (q.kind) {
        case Kind::Load:
          load_asked = q.address;
          break;
        case Kind::ShowOfflinePage:
          offline_asked = q;
          break;
        case Kind::ArmTimer:
          timer = q.delay;
          break;
        case Kind::CancelTimer:
          timer.reset();
          break;
        case Kind::RetryFromIdle:
          idle_retry = true;
          break;
        case Kind::Probe:
        case Kind::EndWebProcess:
          break;
      }
    }
  }
  void start(const std::string& address) { carry(machine.load_started(++serial, address)); }
  void commit(int status) { carry(machine.load_committed(serial, status)); }
  void finish() { carry(machine.load_finished(serial)); }
  bool fail(LoadFailure failure, const std::string& address, const std::string& why = "gone") {
    auto outcome = machine.load_failed(serial, address, failure, why);
    carry(outcome.requests);
    return outcome.handled;
  }
  void page_loads(const std::string& address, int status = 200) {
    start(address);
    commit(status);
    finish();
  }
  // The engine draws the offline page asked for.
  void offline_page_drawn() {
    ASSERT_TRUE(offline_asked);
    page_loads(offline_asked->address, 0);
    offline_asked.reset();
  }
  void timer_fires_after(std::chrono::milliseconds pause) {
    ASSERT_EQ(timer, pause);
    now += pause;
    timer.reset();
    carry(machine.retry_timer_fired());
  }
  // The service at `address` is down: the page fails and the offline page
  // is drawn for it.
  void offline_at(const std::string& address) {
    page_loads(kHome);
    start(address);
    ASSERT_TRUE(fail(LoadFailure::Refused, address));
    offline_page_drawn();
    ASSERT_TRUE(machine.offline_page_shown());
    load_asked.reset();
  }
};

TEST_F(Recovery, TheOfflinePageStandsInAndRetriesFollowTheScheduleUntilThePageIsBack) {
  page_loads(kHome);
  start(kInbox);
  EXPECT_TRUE(fail(LoadFailure::NoRoute, kInbox, "No route to host"));
  ASSERT_TRUE(offline_asked);
  EXPECT_EQ(offline_asked->address, kInbox);
  EXPECT_EQ(offline_asked->reason,
            offline_reason(offline_texts(), LoadFailure::NoRoute, "No route to host"));
  offline_page_drawn();
  EXPECT_TRUE(machine.offline_page_shown());
  EXPECT_FALSE(load_asked);

  for (auto pause : {2s, 4s, 8s}) {
    timer_fires_after(pause);
    ASSERT_EQ(load_asked, kInbox);
    load_asked.reset();
    start(kInbox);
    EXPECT_TRUE(fail(LoadFailure::Refused, kInbox));
    offline_page_drawn();
    EXPECT_TRUE(machine.offline_page_shown());
  }
  timer_fires_after(16s);
  ASSERT_EQ(load_asked, kInbox);
  load_asked.reset();
  page_loads(kInbox);
  EXPECT_FALSE(machine.offline_page_shown());
  EXPECT_FALSE(timer);
  // Back to normal: the next outage starts the schedule afresh.
  start(kHome);
  EXPECT_TRUE(fail(LoadFailure::Reset, kHome));
  EXPECT_EQ(timer, 2s);
}

TEST_F(Recovery, FailuresThatAreNotTheNetworkKeepTheEnginesPage) {
  page_loads(kHome);
  for (auto failure : {LoadFailure::Cancelled, LoadFailure::Policy, LoadFailure::Other}) {
    start(kInbox);
    EXPECT_FALSE(fail(failure, kInbox)) << load_failure_name(failure);
    EXPECT_FALSE(offline_asked);
    EXPECT_FALSE(timer);
  }
}

TEST_F(Recovery, AServerErrorRetriesWithoutTheOfflinePage) {
  page_loads(kHome);
  page_loads(kInbox, 503);
  EXPECT_FALSE(offline_asked);
  EXPECT_FALSE(machine.offline_page_shown());
  timer_fires_after(2s);
  EXPECT_EQ(load_asked, kInbox);
}

TEST_F(Recovery, ARefusedCertificateSaysSoAndIsRetriedLikeTheRest) {
  page_loads(kHome);
  start(kInbox);
  EXPECT_TRUE(fail(LoadFailure::Certificate, kInbox, "Unacceptable TLS certificate"));
  ASSERT_TRUE(offline_asked);
  EXPECT_EQ(offline_asked->reason, offline_reason(offline_texts(), LoadFailure::Certificate,
                                                  "Unacceptable TLS certificate"));
  EXPECT_EQ(offline_asked->reason.find("Unacceptable"), std::string::npos);
  offline_page_drawn();
  EXPECT_TRUE(machine.offline_page_shown());
  timer_fires_after(2s);
  EXPECT_EQ(load_asked, kInbox);
}

TEST_F(Recovery, TryAgainLoadsTheFailedAddress) {
  offline_at(kInbox);
  // A link elsewhere is no retry; a reload or the failed address is.
  EXPECT_FALSE(machine.take_navigation("https://elsewhere.test/", false, kInbox));
  EXPECT_TRUE(machine.take_navigation(kInbox, true, kInbox));
  carry(machine.user_retry());
  EXPECT_EQ(load_asked, kInbox);
  EXPECT_FALSE(timer);
  // The client's own load is let through, not taken as another retry.
  EXPECT_FALSE(machine.take_navigation(kInbox, false, kInbox));
  page_loads(kInbox);
  EXPECT_FALSE(machine.offline_page_shown());
  EXPECT_FALSE(machine.take_navigation(kInbox, true, kInbox));
}

TEST_F(Recovery, TheEngineDrawingTheOfflinePageAgainIsTheUsersRetry) {
  offline_at(kInbox);
  // A reload the engine answers with the alternate content, not the service.
  start(kInbox);
  EXPECT_TRUE(idle_retry);
  commit(0);
  EXPECT_TRUE(machine.offline_page_shown());
  carry(machine.user_retry());
  EXPECT_EQ(load_asked, kInbox);
  page_loads(kInbox);
  EXPECT_FALSE(machine.offline_page_shown());
}

TEST_F(Recovery, TheNetworkComingBackRetriesAtOnce) {
  offline_at(kInbox);
  carry(machine.network_changed(false));
  EXPECT_FALSE(load_asked);
  carry(machine.network_changed(true));
  EXPECT_EQ(load_asked, kInbox);
  EXPECT_FALSE(timer);
  page_loads(kInbox);
  EXPECT_FALSE(machine.offline_page_shown());
}

// The offline page asked for is superseded before the engine starts it (the
// network came back at once): the load that starts next is the service's,
// and the page it shows takes page commands.
TEST_F(Recovery, AnOfflinePageThatNeverStartedIsNotTakenForTheNextLoad) {
  page_loads(kHome);
  carry(machine.network_changed(false));
  start(kInbox);
  EXPECT_TRUE(fail(LoadFailure::NoRoute, kInbox));
  ASSERT_TRUE(offline_asked);
  carry(machine.network_changed(true));
  ASSERT_EQ(load_asked, kInbox);
  page_loads(kInbox);
  EXPECT_FALSE(machine.offline_page_shown());
  EXPECT_FALSE(timer);
  // It is a page load like any other: its failure is seen and retried.
  start(kHome);
  EXPECT_TRUE(fail(LoadFailure::Refused, kHome));
  EXPECT_EQ(timer, 2s);
}

// The network comes back while a retry is in flight and that retry fails:
// the retry is owed at once, the offline page it would have drawn is never
// started, and the next load is the service page's, whose outcome counts.
TEST_F(Recovery, TheNetworkComingBackDuringARetryThatFailsRetriesAtOnce) {
  carry(machine.network_changed(false));
  offline_at(kInbox);
  timer_fires_after(2s);
  ASSERT_EQ(load_asked, kInbox);
  load_asked.reset();
  start(kInbox);
  carry(machine.network_changed(true));
  EXPECT_FALSE(load_asked);  // the load in flight decides first
  EXPECT_TRUE(fail(LoadFailure::Reset, kInbox));
  ASSERT_EQ(load_asked, kInbox);
  EXPECT_FALSE(timer);
  load_asked.reset();

  // The service is still not there: the offline page stays, and the
  // schedule starts afresh rather than going on from the outage's.
  start(kInbox);
  EXPECT_TRUE(fail(LoadFailure::Refused, kInbox));
  EXPECT_EQ(timer, 2s);
  offline_page_drawn();
  EXPECT_TRUE(machine.offline_page_shown());

  timer_fires_after(2s);
  ASSERT_EQ(load_asked, kInbox);
  page_loads(kInbox);
  EXPECT_FALSE(machine.offline_page_shown());
  EXPECT_FALSE(timer);
}

// After a resume the page gets a probe; one that never answers has its web
// process ended before the load that brings the page back.
TEST_F(Recovery, APageStuckAfterAResumeIsEndedBeforeItIsLoadedAgain) {
  page_loads(kInbox);
  const RecoveryRequests probe = machine.resumed();
  ASSERT_EQ(probe, (RecoveryRequests{{Kind::Probe, {}, {}, kProbeTimeout}}));
  EXPECT_EQ(
      machine.probe_expired(),
      (RecoveryRequests{{Kind::EndWebProcess}, {Kind::CancelTimer}, {Kind::Load, kInbox, {}, {}}}));
  page_loads(kInbox);
  ASSERT_EQ(machine.resumed(), probe);
  EXPECT_TRUE(machine.probe_answered(true).empty());
}

// Events of a load the engine superseded are not the current load's.
TEST_F(Recovery, EventsOfASupersededLoadChangeNothing) {
  page_loads(kHome);
  start(kInbox);
  const unsigned superseded = serial;
  start(kHome);
  auto outcome = machine.load_failed(superseded, kInbox, LoadFailure::Refused, "gone");
  EXPECT_FALSE(outcome.handled);
  EXPECT_TRUE(outcome.requests.empty());
  carry(machine.load_committed(superseded, 0));
  EXPECT_FALSE(machine.offline_page_shown());
  commit(200);
  finish();
  EXPECT_FALSE(timer);
}

}  // namespace
}  // namespace brisquel
