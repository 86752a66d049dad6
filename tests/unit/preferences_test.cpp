// preferences.json, the preferences window's rows and what each change does,
// and what a site notification shows.
#include "core/app/preferences.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app/preferences_window.h"
#include "core/service/notification_content.h"
#include "core/service/notifications.h"
#include "preferences_client.h"

namespace brisquel {
namespace {

using testing::PreferencesClient;
using testing::ScratchDir;

TEST(PreferencesFile, ReadsWhatItWritesAndAcceptsAnySubset) {
  // Members stand in the order quiet end, mute while quiet, notification content, spelling
  // languages. The last case has an empty language list, which must come back as a list and not as
  // the unset value of the first case. The end at -5 shows that a time before 1970 survives too.
  const Preferences cases[] = {
      {},
      {QuietEnd(std::int64_t{1773147600}), true, NotificationContent::SenderOnly},
      {QuietEnd(QuietUntilTurnedOff{}), false, NotificationContent::Nothing},
      {QuietEnd(std::int64_t{-5}), false, NotificationContent::SenderAndMessage},
      {std::nullopt, false, {}, std::vector<std::string>{"de_DE", "en_US"}},
      {std::nullopt, false, {}, std::vector<std::string>{}},
  };
  for (const Preferences& p : cases) {
    const std::string text = serialize_preferences(p);
    auto back = parse_preferences(text);
    // Stops before the dereference below if the text does not parse, printing both the text and
    // the reason.
    ASSERT_TRUE(back) << text << back.reason();
    EXPECT_EQ(*back, p) << text;
  }
  // An end without a time is written as a word in place of a number, and unset spelling languages
  // leave no member behind.
  EXPECT_EQ(serialize_preferences(
                {QuietEnd(QuietUntilTurnedOff{}), true, NotificationContent::SenderOnly}),
            "{\n  \"quiet_until\": \"turned_off\",\n  \"mute_while_quiet\": true,\n"
            "  \"notification_content\": \"sender_only\"\n}\n");
  // With no quiet end its member is omitted, while the mute switch and the notification content
  // are written even at their defaults.
  EXPECT_EQ(serialize_preferences({std::nullopt, false, {}, std::vector<std::string>{"de_DE"}}),
            "{\n  \"mute_while_quiet\": false,\n"
            "  \"notification_content\": \"sender_and_message\",\n"
            "  \"spelling_languages\": [\"de_DE\"]\n}\n");
  // Absent members keep their defaults, and white space around the object is accepted.
  auto partial = parse_preferences(R"( {"notification_content": "nothing"} )");
  ASSERT_TRUE(partial);
  EXPECT_EQ(*partial, (Preferences{std::nullopt, false, NotificationContent::Nothing}));
  EXPECT_TRUE(parse_preferences("{}"));
}

TEST(PreferencesFile, RefusesWhatIsNotOurs) {
  // Stricter than the permissions file: an unknown member such as zoom_percent refuses the whole
  // text instead of being skipped. An empty language name or a single null in the list is enough
  // as well, and so is a member given twice.
  const char* refused[] = {
      "",
      "[]",
      "null",
      "{\"zoom_percent\": 125}",
      "{\"quiet_until\": \"tomorrow\"}",
      "{\"quiet_until\": 1.5}",
      "{\"quiet_until\": true}",
      "{\"mute_while_quiet\": \"yes\"}",
      "{\"notification_content\": \"Sender only\"}",
      "{\"notification_content\": 1}",
      "{\"spelling_languages\": \"de_DE\"}",
      "{\"spelling_languages\": [\"de_DE\", null]}",
      "{\"spelling_languages\": [\"\"]}",
      "{\"mute_while_quiet\": true, \"mute_while_quiet\": false}",
      "{\"mute_while_quiet\": true} {}",
      "\xEF\xBB\xBF{}",
  };
  for (const char* text : refused) EXPECT_FALSE(parse_preferences(text)) << text;
}

// A missing, broken or foreign file gives the defaults and stays as it is
// until the user changes something; then the whole file is written anew.
TEST(PreferencesFile, ABadFileGivesTheDefaultsAndIsLeftUntilAChange) {
  // One file each for a known member with a bad value, text that is not JSON, and valid JSON with
  // an unknown member.
  const char* files[] = {"{\"quiet_until\": \"soon\"}", "not json", "{\"theme\": \"dark\"}"};
  for (const char* bytes : files) {
    ScratchDir home;
    // The client's clock reads through a pointer to this variable at each call, so it is declared
    // before the client and outlives it.
    std::int64_t now = testing::kTuesdayTwoPm;
    const auto path = home.path() / "app.brisquel.desktop" / "preferences.json";
    // Must come before the client is built, because its constructor already runs the application
    // setup.
    testing::write_bytes(path, bytes);
    PreferencesClient client(home, &now);
    ASSERT_TRUE(client.started);
    EXPECT_EQ(client.app.preferences.values, Preferences{});
    open_preferences(client.app);
    EXPECT_EQ(testing::read_bytes(path), bytes) << "opening the window writes nothing";
    client.platform.preferences->on_change(kRowMuteWhileQuiet, 1);
    // The new text is the defaults plus the one change, so nothing of the old bytes remains, not
    // even the unknown theme member.
    EXPECT_EQ(testing::read_bytes(path), serialize_preferences({std::nullopt, true, {}}));
  }
  ScratchDir home;
  std::int64_t now = testing::kTuesdayTwoPm;
  PreferencesClient client(home, &now);
  EXPECT_FALSE(std::filesystem::exists(client.file(home))) << "no file is made at start";
}

TEST(PreferencesWindow, EachChangeIsSavedAtOnceAndHoldsAfterARestart) {
  ScratchDir home;
  std::int64_t now = testing::kTuesdayTwoPm;
  {
    // The inner scope destroys this client before the next one starts, so the values seen after
    // the restart can only have come from the file in home.
    PreferencesClient client(home, &now);
    open_preferences(client.app);
    const PreferencesSpec& shown = *client.platform.preferences;
    ASSERT_EQ(shown.groups.size(), 2u);
    // Row values are positions in the row's list of choices: 2 is Nothing here, and 3 in the quiet
    // hours row below is the end that waits to be turned off.
    shown.on_change(kRowNotificationContent, 2);
    EXPECT_EQ(parse_preferences(testing::read_bytes(client.file(home)))->notification_content,
              NotificationContent::Nothing);
    client.platform.preferences->on_change(kRowQuietHours, 3);
    EXPECT_EQ(client.platform.preference_row(kRowQuietHours)->value, 3u)
        << "the window was brought up to date";
  }
  PreferencesClient again(home, &now);
  // Both changes are present, so saving the second did not undo the first, and the untouched mute
  // switch is still off.
  EXPECT_EQ(again.app.preferences.values,
            (Preferences{QuietEnd(QuietUntilTurnedOff{}), false, NotificationContent::Nothing}));
  open_preferences(again.app);
  EXPECT_EQ(again.platform.preference_row(kRowNotificationContent)->value, 2u);
  EXPECT_EQ(again.platform.preference_row(kRowQuietHours)->value, 3u);
}

TEST(PreferencesWindow, OpensBesideTheWindowOrAloneInTheBackground) {
  ScratchDir home;
  std::int64_t now = testing::kTuesdayTwoPm;
  PreferencesClient shown(home, &now, {"brisquel", "--preferences"});
  ASSERT_TRUE(shown.platform.preferences);
  EXPECT_EQ(shown.platform.preferences->parent_window, kMainWindow);
  EXPECT_TRUE(shown.platform.windows.at(kMainWindow).visible);

  PreferencesClient background(home, &now, {"brisquel", "--background", "--preferences"});
  ASSERT_TRUE(background.platform.preferences);
  // An empty parent means that the preferences stand alone, as the main window exists but is
  // hidden.
  EXPECT_EQ(background.platform.preferences->parent_window, "");
  EXPECT_FALSE(background.platform.windows.at(kMainWindow).visible);

  // A second start hands its arguments over: with --preferences the window
  // comes up and the preferences over it.
  PreferencesClient running(home, &now, {"brisquel", "--background"});
  ASSERT_FALSE(running.platform.preferences);
  // The same handover without the option is tried first, to show that it is --preferences and not
  // the second start itself that opens the preferences.
  on_single_instance(running.app, {"brisquel"}, "/");
  EXPECT_FALSE(running.platform.preferences);
  on_single_instance(running.app, {"brisquel", "--preferences"}, "/");
  ASSERT_TRUE(running.platform.preferences);
  EXPECT_TRUE(running.platform.windows.at(kMainWindow).visible);
  EXPECT_EQ(running.platform.preferences->parent_window, kMainWindow);
}

TEST(PreferencesWindow, SpeaksTheUsersLanguage) {
  ScratchDir home;
  std::int64_t now = testing::kTuesdayTwoPm;
  // The last argument becomes LANGUAGE in the client's environment, which is where the translation
  // is chosen.
  PreferencesClient client(home, &now, {"brisquel", "--preferences"}, "tr");
  const PreferencesSpec& desc = *client.platform.preferences;
  EXPECT_EQ(desc.title, "Tercihler");
  EXPECT_EQ(desc.groups.at(1).title, "Bildirimler");
  EXPECT_EQ(client.platform.preference_row(kRowQuietHours)->choices.at(0), "Kapalı");
}

TEST(NotificationContent, ShowsWhatTheUserChose) {
  // Tested as a plain function of the choice and the texts. Hiding the message swaps in the
  // neutral text, and hiding the sender as well puts the client's name in the title.
  struct Case {
    NotificationContent content;
    ShownNotification shown;
  } cases[] = {
      {NotificationContent::SenderAndMessage, {"Ada", "Lunch at one?"}},
      {NotificationContent::SenderOnly, {"Ada", "New message"}},
      {NotificationContent::Nothing, {"brisquel", "New message"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shown_notification(c.content, "Ada", "Lunch at one?", "New message"), c.shown);
  }
}

// Through the client: the site's notification follows the choice, in the
// user's language, while the client's own announcements keep their text.
TEST(NotificationContent, AppliesToSiteNotificationsOnly) {
  ScratchDir home;
  std::int64_t now = testing::kTuesdayTwoPm;
  // Written before the client starts, so the first notification already follows a choice loaded
  // from disk rather than one made in the window.
  testing::write_bytes(home.path() / "app.brisquel.desktop" / "preferences.json",
                       "{\"notification_content\": \"sender_only\"}");
  PreferencesClient client(home, &now, {"brisquel"}, "de");
  client.unfocus();
  notify_site(client.app, "Ada", "Lunch at one?");
  show_notification(client.app, "brisquel", "Version 2.0 is available.");
  using Shown = std::vector<std::pair<std::string, std::string>>;
  // The site's message is replaced by the German neutral text, while the text given to
  // show_notification passes through unchanged.
  EXPECT_EQ(client.platform.notifications,
            (Shown{{"Ada", "Neue Nachricht"}, {"brisquel", "Version 2.0 is available."}}));
  open_preferences(client.app);
  // The choice applies from the next notification on, without a restart: the same call that showed
  // "Ada" above now shows "brisquel".
  client.platform.preferences->on_change(kRowNotificationContent, 2);
  notify_site(client.app, "Ada", "Lunch at one?");
  EXPECT_EQ(client.platform.notifications.back(),
            std::make_pair(std::string("brisquel"), std::string("Neue Nachricht")));
}

}  // namespace
}  // namespace brisquel
