// The crash back-off and the announcement throttle, on a clock stepped by hand.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "core/base/throttle.h"
#include "core/web/crash_backoff.h"

namespace brisquel {
namespace {

using namespace std::chrono_literals;

struct HandClock {
  MonotonicTime now{std::chrono::hours(1)};
  MonotonicClock clock() {
    return [this] { return now; };
  }
};

TEST(CrashBackoff, PausesOnlyWhenCrashesFollowEachOther) {
  struct Step {
    std::chrono::milliseconds after;  // since the previous crash
    std::chrono::milliseconds delay;
  };
  const Step steps[] = {
      {0ms, 0ms},        // a lone crash reloads at once
      {100ms, 5000ms},   // dying again right away waits
      {4999ms, 5000ms},  // still within the pause of the last crash
      {5000ms, 0ms},     // a full pause later counts as lone again
      {60000ms, 0ms},   {1ms, 5000ms},
  };
  HandClock hand;
  CrashBackoff backoff(hand.clock());
  int n = 0;
  for (const Step& step : steps) {
    hand.now += step.after;
    EXPECT_EQ(backoff.crashed(), step.delay) << "crash " << n++;
  }
}

TEST(Throttle, OneAnnouncementPerIntervalAndNeverALostLast) {
  using Kind = Throttle::Decision::Kind;
  HandClock hand;
  Throttle throttle(100ms, hand.clock());

  // The first change goes out at once.
  EXPECT_EQ(throttle.changed(), (Throttle::Decision{Kind::Now, 0ms}));
  throttle.sent();

  // Changes within the interval wait for its end, with one timer.
  hand.now += 30ms;
  EXPECT_EQ(throttle.changed(), (Throttle::Decision{Kind::Later, 70ms}));
  hand.now += 10ms;
  EXPECT_EQ(throttle.changed(), (Throttle::Decision{Kind::Waiting, 0ms}));
  EXPECT_TRUE(throttle.waiting());

  // The timer fires at the interval's end and the latest goes out.
  hand.now += 60ms;
  throttle.fired();
  throttle.sent();
  EXPECT_FALSE(throttle.waiting());

  // A delay is rounded up to whole milliseconds, never to 0.
  hand.now += 99ms + std::chrono::microseconds(700);
  EXPECT_EQ(throttle.changed(), (Throttle::Decision{Kind::Later, 1ms}));
  throttle.fired();

  // Once the interval is over, a change goes out at once again.
  hand.now += 1ms;
  EXPECT_EQ(throttle.changed(), (Throttle::Decision{Kind::Now, 0ms}));
  hand.now += 5s;
  EXPECT_EQ(throttle.changed(), (Throttle::Decision{Kind::Now, 0ms}));
}

}  // namespace
}  // namespace brisquel
