// Quiet hours with a stepped wall clock: when each choice ends, what they
// hold back, the unread count that still gets through, and their end after
// a restart, a suspend or a clock change.
#include "core/app/quiet_hours.h"

#include <gtest/gtest.h>

#include "core/app/preferences_window.h"
#include "core/service/bridge.h"
#include "core/service/notifications.h"
#include "preferences_client.h"

namespace brisquel {
namespace {

using testing::kTuesdayTwoPm;
using testing::PreferencesClient;
using testing::ScratchDir;

constexpr std::int64_t kHour = 3600;

TEST(QuietHours, TheMorningIsTheNextEightOClockStrictlyAfterNow) {
  struct Case {
    std::int64_t now;
    const char* zone;
    std::int64_t morning;
    const char* what;
  } cases[] = {
      {kTuesdayTwoPm, "Europe/Berlin", 1773212400, "in the afternoon: tomorrow"},
      {1773125940, "Europe/Berlin", 1773126000, "at 07:59: in a minute"},
      {1773126000, "Europe/Berlin", 1773212400, "at 08:00 sharp: tomorrow"},
      // 23:30 on the eve of summer time: 08:00 CEST is only 7.5 hours on.
      {1774737000, "Europe/Berlin", 1774764000, "across the change to summer time"},
      {kTuesdayTwoPm, "UTC", kTuesdayTwoPm + 19 * kHour, "in another zone"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(next_quiet_morning(c.now, c.zone), c.morning) << c.what;
  }
  EXPECT_EQ(clock_time_text(1773212400, "Europe/Berlin"), "08:00");
}

TEST(QuietHours, EachChoiceEndsWhenItSays) {
  const std::int64_t now = kTuesdayTwoPm;
  EXPECT_EQ(quiet_end_for(QuietChoice::Off, now, "UTC"), std::nullopt);
  EXPECT_EQ(quiet_end_for(QuietChoice::OneHour, now, "UTC"), QuietEnd(now + kHour));
  EXPECT_EQ(quiet_end_for(QuietChoice::UntilMorning, now, "Europe/Berlin"),
            QuietEnd(std::int64_t{1773212400}));
  EXPECT_EQ(quiet_end_for(QuietChoice::UntilTurnedOff, now, "UTC"),
            QuietEnd(QuietUntilTurnedOff{}));

  const QuietEnd hour(now + kHour);
  EXPECT_TRUE(quiet_at(hour, now));
  EXPECT_TRUE(quiet_at(hour, now + kHour - 1));
  EXPECT_FALSE(quiet_at(hour, now + kHour));
  EXPECT_FALSE(quiet_at(std::nullopt, now));
  EXPECT_TRUE(quiet_at(QuietEnd(QuietUntilTurnedOff{}), now + 100 * 24 * kHour));
  // Judged at each use: a look before the end that comes after it finds it over.
  EXPECT_EQ(quiet_recheck_after(hour, now), kQuietRecheckSeconds);
  EXPECT_EQ(quiet_recheck_after(hour, now + kHour - 5), 5);
  EXPECT_EQ(quiet_recheck_after(hour, now + kHour), std::nullopt);
  EXPECT_EQ(quiet_recheck_after(QuietEnd(QuietUntilTurnedOff{}), now), std::nullopt);
}

// Each choice made in the window: what it holds back, what gets through, and
// when the client is no longer quiet.
TEST(QuietHours, HoldBackNotificationsAndAttentionButNotTheUnreadCount) {
  struct Case {
    std::size_t choice;
    std::int64_t over_after;  // seconds; 0: never on its own
  } cases[] = {{0, -1}, {1, kHour}, {2, 18 * kHour}, {3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    ScratchDir home;
    std::int64_t now = kTuesdayTwoPm;
    PreferencesClient client(home, &now);
    client.unfocus();
    open_preferences(client.app);
    client.platform.preferences->on_change(kRowQuietHours, c.choice);
    client.platform.calls.clear();

    notify_site(client.app, "Ada", "Lunch?");
    request_attention(client.app);
    unread_command(client.app, 3);
    EXPECT_EQ(client.platform.tooltip(), "brisquel: 3 unread");
    EXPECT_EQ(client.platform.windows.at(kMainWindow).badge, 3u);
    const bool quiet = c.over_after != -1;
    EXPECT_EQ(client.platform.notifications.empty(), quiet);
    EXPECT_EQ(client.platform.windows.at(kMainWindow).urgent, !quiet);
    if (!quiet) continue;

    now += c.over_after ? c.over_after - 1 : 30 * 24 * kHour;
    notify_site(client.app, "Ada", "Still there?");
    EXPECT_TRUE(client.platform.notifications.empty());
    if (c.over_after == 0) continue;
    now += 1;
    notify_site(client.app, "Ada", "Back?");
    request_attention(client.app);
    // Only what came after the end; nothing held back is shown late.
    ASSERT_EQ(client.platform.notifications.size(), 1u);
    EXPECT_EQ(client.platform.notifications[0].second, "Back?");
    EXPECT_TRUE(client.platform.windows.at(kMainWindow).urgent);
  }
}

TEST(QuietHours, TheEndSurvivesARestartAndAClockJumpPastItEndsThem) {
  ScratchDir home;
  std::int64_t now = kTuesdayTwoPm;
  {
    PreferencesClient client(home, &now);
    open_preferences(client.app);
    client.platform.preferences->on_change(kRowQuietHours, 1);
    EXPECT_EQ(client.platform.preference_row(kRowQuietHours)->subtitle, "Quiet until 15:00");
  }
  now += 10 * 60;
  PreferencesClient restarted(home, &now);
  restarted.unfocus();
  notify_site(restarted.app, "Ada", "Lunch?");
  EXPECT_TRUE(restarted.platform.notifications.empty()) << "still quiet after the restart";
  open_preferences(restarted.app);
  EXPECT_EQ(restarted.platform.preference_row(kRowQuietHours)->value, 1u);

  // The machine slept, or the clock was set on, past the end: no timer fired,
  // and yet the next notification finds quiet hours over.
  now += 2 * kHour;
  notify_site(restarted.app, "Ada", "Lunch?");
  EXPECT_EQ(restarted.platform.notifications.size(), 1u);
  open_preferences(restarted.app);
  EXPECT_EQ(restarted.platform.preference_row(kRowQuietHours)->value, 0u) << "shown as off";
}

TEST(QuietHours, MuteThePageOnlyWhileQuietAndWhenAsked) {
  ScratchDir home;
  std::int64_t now = kTuesdayTwoPm;
  PreferencesClient client(home, &now);
  open_preferences(client.app);
  auto change = [&](const char* row, std::size_t value) {
    client.platform.preferences->on_change(row, value);
  };
  change(kRowMuteWhileQuiet, 1);
  EXPECT_FALSE(client.platform.muted.count(kContentView)) << "not quiet: the page plays";
  change(kRowQuietHours, 1);
  EXPECT_TRUE(client.platform.muted.at(kContentView));
  change(kRowMuteWhileQuiet, 0);
  EXPECT_FALSE(client.platform.muted.at(kContentView));
  change(kRowMuteWhileQuiet, 1);
  EXPECT_TRUE(client.platform.muted.at(kContentView));

  // The wake-ups come at least every minute and at the end; the logic
  // decides by the clock, so an early wake changes nothing.
  ASSERT_EQ(client.platform.wakes.at(kQuietWake).first, kQuietRecheckSeconds);
  now += 30 * 60;
  ASSERT_TRUE(client.platform.fire_wake(kQuietWake));
  EXPECT_TRUE(client.platform.muted.at(kContentView));
  now += 30 * 60 - 20;
  ASSERT_TRUE(client.platform.fire_wake(kQuietWake));
  EXPECT_EQ(client.platform.wakes.at(kQuietWake).first, 20u);
  now += 20;
  ASSERT_TRUE(client.platform.fire_wake(kQuietWake));
  EXPECT_FALSE(client.platform.muted.at(kContentView)) << "unmuted when quiet hours end";
  EXPECT_FALSE(client.platform.wakes.count(kQuietWake)) << "no more wake-ups";
  EXPECT_EQ(client.platform.preference_row(kRowQuietHours)->value, 0u)
      << "the open window shows them off";

  // A start inside quiet hours with the switch on mutes from the start.
  change(kRowQuietHours, 3);
  PreferencesClient restarted(home, &now);
  EXPECT_TRUE(restarted.platform.muted.at(kContentView));
}

}  // namespace
}  // namespace brisquel
