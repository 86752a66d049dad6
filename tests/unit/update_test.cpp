/*
 * Follows an update offer from its JSON form to what the user sees. Versions are parsed and
 * ordered, decode_offer turns the JSON into an offer, and accept_update_offer judges it by the
 * running version and by the rules for path and digest. An accepted offer goes to the title bar,
 * then the tray menu, then a notification, and from then on open_update_page has something to
 * open. The plain tests take single steps, while OfferFlow runs them together on an App that has
 * been set up on a fake platform.
 */
#include "core/app/update.h"

#include <gtest/gtest.h>

#include "core/app/app.h"
#include "core/texts/texts.h"
#include "fake_environment.h"
#include "fake_platform.h"

namespace brisquel {
namespace {

using testing::FakePlatform;

// A digest of the right length, 64 hex digits. The parentheses matter: with braces this would be a
// string of two characters.
const std::string kDigest(64, 'a');

// path and digest go into the Linux entry only. The Windows entry stays the same, so a refusal
// brought about by these arguments is due to the Linux package.
Json offer_json(const std::string& version, const std::string& path = "/downloads/app.AppImage",
                const std::string& digest = kDigest) {
  return Json{{"version", version},
              {"downloads",
               {{"windows", {{"path", "/downloads/app.exe"}, {"sha256", kDigest}}},
                {"linux", {{"path", path}, {"sha256", digest}}}}}};
}

TEST(Versions, ParseAndOrder) {
  // For 01.3.0, v1.3.0 or 1.3 the false can only come from a failed parse, since their numbers
  // would be newer. Space is trimmed at the ends but not allowed inside, and a leading zero is
  // refused except in build metadata, as in build.01. The huge major number does not fit into 64
  // bits and must still count as newer.
  struct Case {
    const char* text;
    bool newer_than_running;  // false also for text that is no version
  } cases[] = {{"1.2.1", false},
               {"1.2.2", true},
               {"1.3.0", true},
               {"2.0.0", true},
               {"1.2.0", false},
               {"1.2.1-beta", false},
               {"1.3.0-beta", true},
               {"1.2.1+7", true},
               {"v1.3.0", false},
               {"1.3", false},
               {" \n1.3.0\t", true},
               {"1.3 .0", false},
               {"01.3.0", false},
               {"1.3.0-01", false},
               {"1.3.0-", false},
               {"1.3.0+", false},
               {"1.3.0+a..b", false},
               {"1.3.0-rc.1+build.01", true},
               {"99999999999999999999999.0.0", true},
               {"", false}};
  const Version running = *parse_version("1.2.1");
  for (const auto& c : cases) {
    auto v = parse_version(c.text);
    // A failed parse makes the left side false before *v is read.
    EXPECT_EQ(v && compare_versions(*v, running) > 0, c.newer_than_running) << c.text;
  }
  // The stored text is the trimmed one, so the spaces of an offer do not reach what is displayed.
  EXPECT_EQ(parse_version(" \n1.3.0\t")->text, "1.3.0");
}

// Numbers compare by value, so beta.2 is below beta.11, and they rank below words, so alpha.1 is
// below alpha.beta. A release is above its pre-releases. Semantic Versioning gives build metadata
// no weight, but here it raises a version: 1.0.0 is below 1.0.0+1, though 1.0.1 is still above
// 1.0.0+b. The build number 01 has the same value as 1 and comes right after it, before 2.
TEST(Versions, PrecedenceChainThenBuildMetadata) {
  // Each is lower than the next.
  const char* chain[] = {"1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                         "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0",
                         "1.0.0+1",      "1.0.0+01",      "1.0.0+2",          "1.0.0+10",
                         "1.0.0+10.a",   "1.0.0+a",       "1.0.0+b",          "1.0.1",
                         "1.10.0",       "2.0.0"};
  // Each neighbouring pair is compared in both directions, so an order that holds only one way
  // round fails.
  for (std::size_t i = 0; i + 1 < std::size(chain); ++i) {
    auto a = parse_version(chain[i]);
    auto b = parse_version(chain[i + 1]);
    ASSERT_TRUE(a && b) << chain[i] << " " << chain[i + 1];
    EXPECT_LT(compare_versions(*a, *b), 0) << chain[i] << " < " << chain[i + 1];
    EXPECT_GT(compare_versions(*b, *a), 0) << chain[i + 1] << " > " << chain[i];
  }
  EXPECT_EQ(compare_versions(*parse_version("1.0.0+a.1"), *parse_version("1.0.0+a.1")), 0);
}

TEST(Downloads, PathAndDigestChecks) {
  // The prefix /downloads/ takes 11 bytes and is accepted on its own; with 108 more a path reaches
  // the longest accepted length. A step to the parent folder and an empty segment are refused even
  // behind the right prefix.
  struct Case {
    std::string path;
    bool accepted;
  } paths[] = {{"/downloads/", true},
               {"/downloads/app.AppImage", true},
               {"/downloads/" + std::string(108, 'x'), true},   // 119 bytes
               {"/downloads/" + std::string(109, 'x'), false},  // 120 bytes
               {"/downloads/../x", false},
               {"/downloads//x", false},
               {"/download/x", false},
               {"downloads/x", false}};
  for (const auto& c : paths) EXPECT_EQ(download_path_accepted(c.path), c.accepted) << c.path;
  EXPECT_TRUE(download_digest_accepted(std::string(64, 'F')));
  // The first part holds every hex digit in both cases, 22 characters, and 42 zeros fill it up to
  // 64.
  EXPECT_TRUE(download_digest_accepted("0123456789abcdefABCDEF" + std::string(42, '0')));
  EXPECT_FALSE(download_digest_accepted(std::string(63, 'a')));
  EXPECT_FALSE(download_digest_accepted(std::string(65, 'a')));
  // The length is right here, so only the letter g can cause the refusal.
  EXPECT_FALSE(download_digest_accepted(std::string(63, 'a') + "g"));
}

TEST(Offers, DecodeObjectAndArrayForms) {
  auto object = decode_offer(offer_json("1.3.0"));
  ASSERT_TRUE(object);
  EXPECT_EQ(object->version, "1.3.0");
  EXPECT_EQ(object->downloads.linux_package.path, "/downloads/app.AppImage");

  // In the array form the position stands for the name: version before downloads, Windows before
  // Linux, path before digest. The two forms may be mixed level by level: here the Linux entry is
  // an object within arrays, and its additional key is ignored.
  Json arrays = Json::array(
      {"1.3.0", Json::array({Json::array({"/downloads/a.exe", kDigest}),
                             Json{{"path", "/downloads/b"}, {"sha256", kDigest}, {"notes", 1}}})});
  auto mixed = decode_offer(arrays);
  ASSERT_TRUE(mixed) << mixed.reason();
  EXPECT_EQ(mixed->downloads.windows.path, "/downloads/a.exe");
  EXPECT_EQ(mixed->downloads.linux_package.path, "/downloads/b");

  Json extra = offer_json("1.3.0");
  extra["notes"] = "Release notes";
  // An unknown key is passed over whatever the type of its value.
  extra["downloads"]["mac"] = 5;
  EXPECT_TRUE(decode_offer(extra));

  Json any_windows = offer_json("1.3.0");
  // Decoding looks at the shape only: x and y would fail the checks on path and digest, but they
  // are strings, and that is enough.
  any_windows["downloads"]["windows"] = Json{{"path", "x"}, {"sha256", "y"}};
  EXPECT_TRUE(decode_offer(any_windows));

  Json no_windows = offer_json("1.3.0");
  // The Windows entry has to be present, even though its strings may hold anything.
  no_windows["downloads"].erase("windows");
  Json number_version = offer_json("1.3.0");
  number_version["version"] = 1.3;
  // A number is not turned into a version text, an array is refused with one element as well as
  // with three, and a bare string or null is neither of the two forms.
  const Json bad[] = {no_windows,
                      number_version,
                      Json::array({"1.3.0"}),
                      Json::array({"1.3.0", Json::object(), 1}),
                      Json("1.3.0"),
                      Json(nullptr)};
  for (const auto& b : bad) EXPECT_FALSE(decode_offer(b)) << b.dump();
}

class OfferFlow : public ::testing::Test {
 protected:
  OfferFlow() : app(platform, testing::environment_of({})) {
    register_commands(app);
    // EXPECT rather than ASSERT, because the ASSERT macros return from the function and so can't
    // be used in a constructor.
    EXPECT_TRUE(setup_application(app, false));
    // Drops the calls made during setup, so that the lists the tests compare hold only what an
    // offer has caused.
    platform.calls.clear();
  }

  void offer(const std::string& version, const std::string& path = "/downloads/app.AppImage",
             const std::string& digest = kDigest) {
    // The offer must decode here, so a rejection seen by a test comes from accept_update_offer. A
    // failed ASSERT leaves only this helper, not the test that called it.
    auto decoded = decode_offer(offer_json(version, path, digest));
    ASSERT_TRUE(decoded);
    accept_update_offer(app, *decoded);
  }
  std::optional<std::string> title_bar_update() {
    // The star takes off the layer that with() adds; what is left is the update itself, empty
    // until an offer is accepted.
    return *app.title_bar.with([](TitleBarState& s) { return s.update; });
  }

  FakePlatform platform;
  App app;
};

TEST_F(OfferFlow, SameVersionOnceThenAnotherReplacesIt) {
  offer("1.3.0");
  offer("1.3.0");
  ASSERT_EQ(platform.notifications.size(), 1u);
  EXPECT_EQ(platform.notifications[0].first, "brisquel");
  EXPECT_EQ(platform.notifications[0].second,
            "Version 1.3.0 is available. You can download it from the menu of the tray icon.");
  EXPECT_EQ(title_bar_update(), "1.3.0");

  // Lower than the offer before it and still accepted: an offer has to be newer than the running
  // version, not than the last offer.
  offer("1.2.5");
  ASSERT_EQ(platform.notifications.size(), 2u);
  EXPECT_EQ(title_bar_update(), "1.2.5");
  Menu menu = platform.menu();
  // The menu has four entries without an offer. The update entry goes in front of them, and the
  // second offer replaces it instead of adding a sixth.
  ASSERT_EQ(menu.size(), 5u);
  EXPECT_EQ(menu[0].id, "update");
  EXPECT_EQ(menu[0].text, "Update to 1.2.5");
  EXPECT_EQ(menu[1].id, "open");
  EXPECT_EQ(menu[2].id, "keep-running");
  EXPECT_EQ(menu[3].kind, MenuItem::Kind::Separator);
  EXPECT_EQ(menu[4].id, "quit");
  // Title bar, then the menu, then the notification.
  std::vector<std::string> order;
  for (const auto& c : platform.calls) {
    if (c == "tray_set_menu tray" || c == "notification") order.push_back(c);
  }
  // Three offers leave only two rounds, because the repeated one touched neither the menu nor the
  // notifications.
  EXPECT_EQ(order, (std::vector<std::string>{"tray_set_menu tray", "notification",
                                             "tray_set_menu tray", "notification"}));
}

TEST_F(OfferFlow, RejectedOffersChangeNothing) {
  // The first three fail by their version: equal, older and unreadable. The others carry a newer
  // version, so there the path or the digest is what gets them refused.
  offer("1.2.1");
  offer("1.2.0");
  offer("v1.3.0");
  offer("1.3.0", "/downloads/../x");
  offer("1.3.0", "/downloads/app", std::string(63, 'a'));
  offer("1.3.0", "/downloads/app", std::string(63, 'a') + "g");
  EXPECT_TRUE(platform.notifications.empty());
  EXPECT_FALSE(title_bar_update());
  EXPECT_EQ(platform.menu().size(), 4u);
}

TEST_F(OfferFlow, TrimmedVersionIsShownAndAnnouncedEvenWhileFocused) {
  // Makes sure of the focus first, as the notification below is meant to appear in spite of it.
  ASSERT_TRUE(platform.windows["main"].focused);
  offer(" 1.3.0\n");
  ASSERT_EQ(platform.notifications.size(), 1u);
  EXPECT_EQ(title_bar_update(), "1.3.0");
  EXPECT_EQ(platform.menu()[0].text, "Update to 1.3.0");
}

TEST_F(OfferFlow, UpdatePageOnlyAfterAnOffer) {
  // Without an offer this is a silent no-op.
  open_update_page(app);
  EXPECT_TRUE(platform.opened.empty());
  offer("1.3.0");
  open_update_page(app);
  open_update_page(app);
  // Opening does not use up the offer, so a second call opens the page again. The address is the
  // service's page about the apps, not the download path in the offer.
  EXPECT_EQ(platform.opened, (std::vector<std::string>{"https://brisquel.test/legal/apps",
                                                       "https://brisquel.test/legal/apps"}));
  // The title bar's update action runs the same step.
  ASSERT_TRUE(title_bar_command(app, "update"));
  EXPECT_EQ(platform.opened.size(), 3u);
}

TEST_F(OfferFlow, CommandRefusesAnUndecodableOffer) {
  CallOrigin service{"content", "https://brisquel.test/", false};
  Json no_windows = offer_json("1.3.0");
  no_windows["downloads"].erase("windows");
  auto refused =
      app.commands.call(app.capabilities, service, "update_offer", {{"offer", no_windows}});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.reason().find("offer"), std::string::npos);
  EXPECT_NE(refused.reason().find("update_offer"), std::string::npos);
  auto accepted = app.commands.call(app.capabilities, service, "update_offer",
                                    {{"offer", offer_json("1.3.0")}});
  ASSERT_TRUE(accepted);
  EXPECT_TRUE(accepted->is_null());
  // The one notification belongs to the accepted call; the refused one before it announced
  // nothing.
  EXPECT_EQ(platform.notifications.size(), 1u);
}

}  // namespace
}  // namespace brisquel
