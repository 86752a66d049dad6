/*
 * Plays event sequences to a RetryPolicy and compares the action each event returns with the
 * expected one: load now, schedule a timer, probe the page, or nothing. The policy does not wait
 * by itself; it reads time through a callback bound to the fixture's clock, so a test can skip
 * minutes at once. Most steps go through helpers that play a whole load in order: start, then
 * failure or status, then finish. Tests that need an event in the middle of a load call the policy
 * directly and leave the load open.
 */
#include "core/web/retry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brisquel {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

const std::string kHome = "http://service.test/";
const std::string kInbox = "http://service.test/inbox";

TEST(LoadFailure, OnlyNetworkReasonsMeanTheServiceIsAway) {
  using F = LoadFailure;
  for (F f : {F::NoRoute, F::NameNotResolved, F::Refused, F::Reset, F::TimedOut, F::Tls,
              F::Certificate, F::Proxy, F::Transport}) {
    EXPECT_TRUE(is_network_failure(f)) << load_failure_name(f);
  }
  for (F f : {F::Cancelled, F::Policy, F::Plugin, F::Other}) {
    EXPECT_FALSE(is_network_failure(f)) << load_failure_name(f);
  }
}

TEST(RetryPause, GrowsToAMinute) {
  std::vector<long> seconds;
  // Starting at -1 checks that a negative count gives the first pause. From 0 on the pause
  // doubles: 0 gives 2 s, 4 gives 32 s, and 5 would give 64 s but is capped at 60 s.
  for (int i = -1; i < 9; ++i) seconds.push_back(retry_pause(i).count() / 1000);
  EXPECT_EQ(seconds, (std::vector<long>{2, 2, 4, 8, 16, 32, 60, 60, 60, 60}));
  // The cap must hold for a count whose doubling would long have overflowed.
  EXPECT_EQ(retry_pause(1'000'000), 60s);
}

// Drives a policy through events, with a clock the test moves.
class Retry : public ::testing::Test {
 protected:
  // Declared before the policy, whose clock callback reads it, so it is initialised first. Only
  // after() moves it.
  std::chrono::steady_clock::time_point now{};
  RetryPolicy policy{[this] { return now; }};

  // A default-built action has to mean "do nothing"; most of the checks below rest on that.
  static RetryAction nothing() { return {}; }
  static RetryAction load(const std::string& address) { return {RetryKind::LoadNow, address, 0ms}; }
  static RetryAction wait(milliseconds delay) { return {RetryKind::ScheduleIn, {}, delay}; }
  static RetryAction probe() { return {RetryKind::ProbePage, {}, kProbeTimeout}; }

  // A load of the address that fails for a network reason.
  RetryAction fail_load(const std::string& address, LoadFailure why = LoadFailure::Refused) {
    // EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not compile in a
    // function that returns one.
    EXPECT_EQ(policy.load_started(address), nothing());
    // The action is kept before the finish is reported, because the finish that follows a failure
    // must neither replace it nor count as a success.
    auto action = policy.load_failed(why);
    EXPECT_EQ(policy.load_finished(), nothing()) << "the finish after a failure adds nothing";
    return action;
  }
  // The status alone triggers nothing; the policy holds it and decides when the load finishes.
  RetryAction answer(const std::string& address, int status) {
    EXPECT_EQ(policy.load_started(address), nothing());
    EXPECT_EQ(policy.response_status(status), nothing());
    return policy.load_finished();
  }
  RetryAction after(milliseconds elapsed) {
    // The clock moves before the timer fires; the other way round, the policy would see a timer
    // that came early.
    now += elapsed;
    return policy.timer_fired();
  }
};

TEST_F(Retry, BacksOffAndReturnsToThePageTheUserWasOn) {
  // A good load of another page comes first, so the checks below show that the failed address is
  // remembered and not the last one that worked.
  EXPECT_EQ(answer(kHome, 200), nothing());
  EXPECT_EQ(fail_load(kInbox), wait(2s));
  EXPECT_TRUE(policy.failing());
  EXPECT_EQ(policy.retry_address(), kInbox);
  EXPECT_EQ(after(2s), load(kInbox));
  EXPECT_EQ(fail_load(kInbox, LoadFailure::NameNotResolved), wait(4s));
  EXPECT_EQ(after(4s), load(kInbox));
  // Continues after the 2 s and 4 s above: the count grows across different network reasons, up to
  // the cap.
  const std::vector<milliseconds> pauses = {8s, 16s, 32s, 60s, 60s};
  for (auto pause : pauses) {
    EXPECT_EQ(fail_load(kInbox, LoadFailure::TimedOut), wait(pause));
    EXPECT_EQ(after(pause), load(kInbox));
  }
  // The retry lands; the next failure starts from the short pause again.
  EXPECT_EQ(answer(kInbox, 200), nothing());
  EXPECT_FALSE(policy.failing());
  EXPECT_EQ(fail_load(kInbox), wait(2s));
}

TEST_F(Retry, ATimerFiringEarlyOrStaleLoadsNothing) {
  EXPECT_EQ(fail_load(kHome), wait(2s));
  // 500 ms of the 2 s have passed, so 1500 ms remain; the early timer does not use up the retry.
  EXPECT_EQ(after(500ms), wait(1500ms));  // early: wait for the rest
  EXPECT_EQ(after(1500ms), load(kHome));
  // The retry was handed out but its load has not been reported as started; even so, a second
  // firing must not hand it out again.
  EXPECT_EQ(policy.timer_fired(), nothing()) << "at most one load in flight";
  EXPECT_EQ(answer(kHome, 200), nothing());
  EXPECT_EQ(after(60s), nothing()) << "a timer left over from the failure";
}

TEST_F(Retry, OtherFailuresShowTheEnginesPageAndAreNotRetried) {
  // One policy serves all four reasons, so a reason that left a retry behind would also upset the
  // next round.
  for (LoadFailure why :
       {LoadFailure::Cancelled, LoadFailure::Policy, LoadFailure::Plugin, LoadFailure::Other}) {
    EXPECT_EQ(fail_load(kHome, why), nothing()) << load_failure_name(why);
    EXPECT_FALSE(policy.failing());
    EXPECT_EQ(after(120s), nothing());
  }
}

TEST_F(Retry, ACancelledRetryKeepsTheRetriesGoing) {
  EXPECT_EQ(fail_load(kInbox), wait(2s));
  EXPECT_EQ(after(2s), load(kInbox));
  EXPECT_EQ(policy.load_started(kInbox), nothing());
  // On a healthy page a cancellation is not retried. During an outage it counts as one more failed
  // attempt, so the pause grows from 2 s to 4 s instead of the retries ending.
  EXPECT_EQ(policy.load_failed(LoadFailure::Cancelled), wait(4s));
  EXPECT_EQ(after(4s), load(kInbox));
}

TEST_F(Retry, ServerErrorsAreRetriedWhileTheStatusIs5xx) {
  EXPECT_EQ(answer(kInbox, 502), wait(2s));
  EXPECT_EQ(policy.retry_address(), kInbox);
  EXPECT_EQ(after(2s), load(kInbox));
  EXPECT_EQ(answer(kInbox, 503), wait(4s));
  EXPECT_EQ(after(4s), load(kInbox));
  EXPECT_EQ(answer(kInbox, 200), nothing());
  EXPECT_FALSE(policy.failing());
  // Client errors and redirects are the site's own answers, not outages.
  for (int status : {301, 404, 403, 499, 600}) {
    EXPECT_EQ(answer(kInbox, status), nothing()) << status;
    EXPECT_FALSE(policy.failing()) << status;
  }
}

TEST_F(Retry, ConnectivityComingBackRetriesAtOnce) {
  // Makes "up" the known state, so that the later reports count as changes or repeats of it.
  policy.connectivity_changed(true);
  EXPECT_EQ(fail_load(kInbox), wait(2s));
  EXPECT_EQ(policy.connectivity_changed(false), nothing());
  EXPECT_EQ(after(2s), load(kInbox)) << "visible: retries go on while down";
  EXPECT_EQ(fail_load(kInbox), wait(4s));
  // The 4 s pause is still running; the change from down to up replaces it with a load at once.
  EXPECT_EQ(policy.connectivity_changed(true), load(kInbox));
  EXPECT_EQ(fail_load(kInbox), wait(2s)) << "the pauses start again after a change";
  EXPECT_EQ(policy.connectivity_changed(true), nothing()) << "a repeated report is no change";
  EXPECT_EQ(after(2s), load(kInbox));
}

TEST_F(Retry, ConnectivityBackWhileALoadHangsRetriesWhenItFails) {
  policy.connectivity_changed(false);
  EXPECT_EQ(fail_load(kInbox), wait(2s));
  EXPECT_EQ(after(2s), load(kInbox));
  // Leaves the load open: without a failure or finish it stays in flight.
  policy.load_started(kInbox);
  EXPECT_EQ(policy.connectivity_changed(true), nothing()) << "one load in flight at most";
  // The change is remembered while the load hangs and spent on its failure, which would otherwise
  // give wait(4s).
  EXPECT_EQ(policy.load_failed(LoadFailure::TimedOut), load(kInbox));
}

TEST_F(Retry, ConnectivityBackWhileA5xxLoadIsInFlightRetriesWhenItEnds) {
  policy.connectivity_changed(false);
  EXPECT_EQ(answer(kInbox, 502), wait(2s));
  EXPECT_EQ(after(2s), load(kInbox));
  EXPECT_EQ(answer(kInbox, 503), wait(4s));
  EXPECT_EQ(after(4s), load(kInbox));
  policy.load_started(kInbox);
  EXPECT_EQ(policy.connectivity_changed(true), nothing()) << "one load in flight at most";
  EXPECT_EQ(policy.response_status(502), nothing());
  EXPECT_EQ(policy.load_finished(), load(kInbox)) << "not the 8 s pause";
  EXPECT_EQ(answer(kInbox, 502), wait(2s)) << "the pauses start again after a change";
}

// Retries stop only when the window is hidden and the network is known to be down; either one
// alone keeps them going.
TEST_F(Retry, NothingWhileHiddenAndOffline) {
  EXPECT_EQ(fail_load(kInbox), wait(2s));
  policy.visibility_changed(false);
  EXPECT_EQ(after(2s), load(kInbox)) << "hidden but the network is not known down";
  EXPECT_EQ(policy.connectivity_changed(false), nothing());
  // No timer is asked for, so only a later event can restart the retries; the page still counts as
  // failing.
  EXPECT_EQ(fail_load(kInbox), nothing());
  EXPECT_EQ(after(10min), nothing());
  EXPECT_EQ(policy.resumed(), nothing());
  EXPECT_TRUE(policy.failing());
  // Shown again: the user is looking, so it tries at once.
  EXPECT_EQ(policy.visibility_changed(true), load(kInbox));
  EXPECT_EQ(fail_load(kInbox), wait(2s));
  // Hidden while a pause runs and the network drops: the pause is dropped.
  policy.visibility_changed(false);
  EXPECT_EQ(after(2s), nothing());
  EXPECT_EQ(policy.connectivity_changed(true), load(kInbox));
}

TEST_F(Retry, ResumeReloadsAFailedPageAtOnce) {
  EXPECT_EQ(fail_load(kInbox), wait(2s));
  EXPECT_EQ(after(2s), load(kInbox));
  EXPECT_EQ(fail_load(kInbox), wait(4s));
  EXPECT_EQ(policy.resumed(), load(kInbox));
  EXPECT_EQ(fail_load(kInbox), wait(2s)) << "waking starts the pauses again";
}

TEST_F(Retry, ResumeProbesAHealthyPageAndReloadsItWhenSilent) {
  EXPECT_EQ(answer(kInbox, 200), nothing());
  EXPECT_EQ(policy.resumed(), probe());
  EXPECT_EQ(policy.probe_answered(true), nothing());
  EXPECT_EQ(policy.resumed(), probe());
  // A silent probe means the page no longer responds, so its address is loaded again although its
  // last load succeeded.
  EXPECT_EQ(policy.probe_answered(false), load(kInbox));
  EXPECT_EQ(policy.probe_answered(false), nothing()) << "one answer per probe";
  EXPECT_EQ(answer(kInbox, 200), nothing());
  // A navigation during the probe makes its answer moot.
  EXPECT_EQ(policy.resumed(), probe());
  policy.load_started(kHome);
  EXPECT_EQ(policy.probe_answered(false), nothing());
}

TEST_F(Retry, ResumeDuringALoadOrBeforeAnyPageDoesNothing) {
  // With no page loaded there is nothing to probe, and a load in flight will report its own
  // outcome.
  EXPECT_EQ(policy.resumed(), nothing());
  policy.load_started(kHome);
  EXPECT_EQ(policy.resumed(), nothing());
}

}  // namespace
}  // namespace brisquel
