/*
 * Drives the client's application logic against a fake platform that records each request and
 * keeps windows, views, trays and notifications where a test can read and change them. The fixture
 * ties an App to that platform and to a temporary home directory, and registers the page commands.
 * A test usually runs setup_application first, because window events are ignored until the web
 * view exists. It then acts as the desktop, the tray or a web page would, and checks the effect in
 * the fake platform or in the settings file. Tests that need a second client build another App on
 * its own platform with the same environment.
 */
#include "core/app/app.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/app/main_window.h"
#include "core/app/tray.h"
#include "core/service/bridge.h"
#include "core/service/notifications.h"
#include "fake_platform.h"

namespace brisquel {
namespace {

using testing::FakePlatform;

// A throwaway configuration home, so menu toggles write somewhere real.
class AppTest : public ::testing::Test {
 protected:
  // The process id in the directory name keeps test programs running at the same time apart.
  AppTest()
      : home(std::filesystem::temp_directory_path() /
             ("brisquel-app-test-" + std::to_string(::getpid()))),
        app(platform, Environment{[this](const std::string& name) -> std::optional<std::string> {
                                    // The lambdas read the fixture's members at each lookup, so a
                                    // test can change the language after setup and the client sees
                                    // it.
                                    if (name == "HOME") return home.string();
                                    if (name == "LANGUAGE" && !language.empty()) return language;
                                    return std::nullopt;
                                  },
                                  [] { return std::nullopt; }}) {
    // A run that ended early under the same process id may have left settings behind, and they
    // would change the defaults these tests rely on.
    std::filesystem::remove_all(home);
    register_commands(app);
  }
  ~AppTest() override { std::filesystem::remove_all(home); }

  // The environment answers only HOME and LANGUAGE, so the configuration directory is the default
  // .config below the home.
  std::filesystem::path settings_file() {
    return home / ".config" / "app.brisquel.desktop" / "settings.json";
  }
  void write_settings(const std::string& text) {
    std::filesystem::create_directories(settings_file().parent_path());
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // client reads it.
    std::ofstream(settings_file()) << text;
  }
  // Gives an empty string when the file does not exist.
  std::string read_settings() {
    std::ifstream in(settings_file());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Calls a command as a web page in the content view would, by default from the service's own
  // origin. The title bar's packaged page passes true as the last field of the origin instead.
  CommandAnswer call(const std::string& name, const Json& args,
                     const std::string& page = "https://brisquel.test/inbox") {
    return app.commands.call(app.capabilities, CallOrigin{"content", page, false}, name, args);
  }

  // Members are built in this order and destroyed in reverse. The app uses the platform, and its
  // environment reads home and language, so it has to stay last.
  std::filesystem::path home;
  std::string language;  // LANGUAGE in the environment the client sees; empty: unset
  FakePlatform platform;
  App app;
};

// Each argument is compared as a whole, at any position. Another case, an added value, a single
// dash or a stray space makes it a different argument.
TEST(StartInBackground, OnlyTheExactArgument) {
  using Args = std::vector<std::string>;
  EXPECT_TRUE(start_in_background(Args{"brisquel", "--background"}));
  EXPECT_TRUE(start_in_background(Args{"--background"}));  // the program name counts too
  EXPECT_TRUE(start_in_background(Args{"brisquel", "x", "--background", "y"}));
  for (const char* other : {"--Background", "--background=1", "-background", "background",
                            "--background ", " --background"}) {
    EXPECT_FALSE(start_in_background(Args{"brisquel", other})) << other;
  }
}

TEST_F(AppTest, SetupBuildsWindowViewAndTrayInOrder) {
  // An assertion that stops the test, since the lookups below would throw if a window, view or
  // tray were missing.
  ASSERT_TRUE(setup_application(app, false));
  // The web engine is set up before its first view.
  EXPECT_EQ(platform.calls, (std::vector<std::string>{
                                "set_up_web_engine", "create_window main", "create_webview content",
                                "bounds content", "webview_focus content", "create_tray tray"}));
  // The sizes are the initial ones: with nothing restored, the view further down has to fill the
  // same 1200 by 820.
  const WindowSpec& w = platform.created_windows.at(0);
  EXPECT_EQ(w.title, "brisquel");
  EXPECT_EQ(w.inner_size, (Size{1200, 820}));
  EXPECT_EQ(w.min_inner_size, (Size{380, 560}));
  EXPECT_TRUE(w.visible && w.decorated && w.resizable && w.icon);
  const WebViewSpec& v = platform.webviews.at("content");
  EXPECT_EQ(v.parent_window, "main");
  EXPECT_EQ(v.start_address, "https://brisquel.test/");
  EXPECT_TRUE(v.on_key && v.on_key_released && v.on_wheel);
  EXPECT_TRUE(v.on_permission_request && v.on_question_answered && v.on_document_gone);
  EXPECT_TRUE(v.on_web_process_ended);
  // The page's menu keeps what works in this one window, and drops a
  // separator left at its end.
  ASSERT_TRUE(v.on_context_menu);
  // The callback answers with the indexes of the items to keep. Of the four offered, the new
  // window link (0) and the inspector (3) go, which leaves the separator (2) at the end, so it
  // goes too and only the copy item (1) remains.
  EXPECT_EQ(v.on_context_menu({MenuAction::OpenLinkInNewWindow, MenuAction::CopyLinkToClipboard,
                               MenuAction::Separator, MenuAction::InspectElement}),
            (std::vector<std::size_t>{1}));
  // The origin has no trailing slash, unlike the start address above.
  EXPECT_NE(v.init_script.find("var serviceOrigin = \"https://brisquel.test\";"),
            std::string::npos);
  // The first rectangle is the one the view was created with, the second the one the platform
  // holds for it afterwards. Both have to match the window.
  EXPECT_EQ(v.bounds, (Rect{0, 0, 1200, 820}));
  EXPECT_EQ(platform.bounds.at("content"), (Rect{0, 0, 1200, 820}));
  const TraySpec& t = platform.trays.at("tray");
  EXPECT_EQ(t.tooltip, "brisquel");
  // A left click is kept for showing the window, so it must not open the menu.
  EXPECT_FALSE(t.menu_on_left_click);
  ASSERT_TRUE(t.icon);
  EXPECT_EQ(t.icon->width, 32u);
}

TEST_F(AppTest, TheViewStartsAtTheSizeTheWindowWasRestoredTo) {
  // Created at the initial size, the view would be drawn once at the wrong
  // size and then resized before the user sees it.
  platform.restored_inner = Size{2400, 1500};
  ASSERT_TRUE(setup_application(app, false));
  EXPECT_EQ(platform.webviews.at("content").bounds, (Rect{0, 0, 2400, 1500}));
  EXPECT_EQ(platform.bounds.at("content"), (Rect{0, 0, 2400, 1500}));
}

// The window is still created, only not shown, so that the tray or a second start has something to
// show later.
TEST_F(AppTest, BackgroundStartCreatesAHiddenWindowAndTheTray) {
  ASSERT_TRUE(setup_application(app, true));
  EXPECT_FALSE(platform.created_windows.at(0).visible);
  EXPECT_TRUE(platform.tray_exists("tray"));
}

TEST_F(AppTest, SetupFailures) {
  // Each turn sets one failure flag on a fresh platform, so exactly one of the three creation
  // steps fails, and setup has to report it with a reason.
  for (bool FakePlatform::*flag :
       {&FakePlatform::fail_create_window, &FakePlatform::fail_create_webview,
        &FakePlatform::fail_create_tray}) {
    FakePlatform failing;
    failing.*flag = true;
    // Shares the fixture's environment, so the check after the loop also covers what these clients
    // might have written.
    App other(failing, app.env);
    auto status = setup_application(other, false);
    EXPECT_FALSE(status);
    EXPECT_FALSE(status.reason().empty());
  }
  // Setup only reads the settings file.
  EXPECT_FALSE(std::filesystem::exists(settings_file()));
}

TEST_F(AppTest, CloseHidesOrEndsByTheSetting) {
  ASSERT_TRUE(setup_application(app, false));
  // No settings file exists yet, so this is the default: the close is refused and the window
  // hidden, which keeps the client running.
  EXPECT_EQ(handle_window_event(app, "main", {WindowEventKind::CloseRequested}),
            CloseDecision::Refuse);
  EXPECT_FALSE(platform.windows["main"].visible);

  FakePlatform other;
  App off(other, app.env);
  // Written after the App was built but before setup, so the setting must not be read any earlier
  // than that.
  write_settings("{\"keep_running\": false}");
  ASSERT_TRUE(setup_application(off, false));
  EXPECT_EQ(handle_window_event(off, "main", {WindowEventKind::CloseRequested}),
            CloseDecision::Allow);
  // When the close is allowed the logic leaves the window alone and does not hide it first.
  EXPECT_TRUE(other.windows["main"].visible);
}

TEST_F(AppTest, WindowEventsFitTheViewAndFeedTheTitleBar) {
  // Before the web view exists every event is ignored.
  platform.windows["main"] = {};
  // A window without a view gets Allow, even though keeping running is the default, and no request
  // reaches the platform.
  EXPECT_EQ(handle_window_event(app, "main", {WindowEventKind::CloseRequested}),
            CloseDecision::Allow);
  EXPECT_TRUE(platform.calls.empty());

  ASSERT_TRUE(setup_application(app, false));
  // The new size is set on the window, not in the event, so the handler has to ask the window for
  // it.
  platform.windows["main"].inner = {2000, 1300};
  platform.windows["main"].maximized = true;
  handle_window_event(app, "main", {WindowEventKind::Resized});
  EXPECT_EQ(platform.bounds.at("content"), (Rect{0, 0, 2000, 1300}));
  platform.windows["main"].inner = {760, 1120};
  // No Resized event comes with this one, so a change of scale has to fit the view by itself.
  handle_window_event(app, "main", {WindowEventKind::ScaleFactorChanged});
  EXPECT_EQ(platform.bounds.at("content"), (Rect{0, 0, 760, 1120}));
  handle_window_event(app, "main", {WindowEventKind::Unfocused});
  // Copies the state out through the accessor, so the checks below work on a snapshot. Maximized
  // was learnt from the window, while the loss of focus was only told by the event.
  auto state = *app.title_bar.with([](TitleBarState& s) { return s; });
  EXPECT_TRUE(state.maximized);
  EXPECT_FALSE(state.focused);
}

TEST_F(AppTest, ShowMainWindowAndFocusQuestion) {
  EXPECT_FALSE(main_window_focused(app));  // no window
  show_main_window(app);
  EXPECT_TRUE(platform.calls.empty());

  ASSERT_TRUE(setup_application(app, true));
  EXPECT_FALSE(main_window_focused(app));  // hidden
  platform.calls.clear();
  platform.windows["main"].minimized = true;
  show_main_window(app);
  // Focus is requested last, once the window is neither minimized nor hidden.
  EXPECT_EQ(platform.calls,
            (std::vector<std::string>{"unminimize main", "show main", "focus main"}));
  EXPECT_TRUE(main_window_focused(app));
  platform.windows["main"].focused = false;
  EXPECT_FALSE(main_window_focused(app));
  platform.windows["main"].focused = true;
  platform.windows["main"].fail_queries = true;
  // A window that cannot be asked counts as not focused, although its flags say otherwise.
  EXPECT_FALSE(main_window_focused(app));

  platform.fail_window_ops = true;  // every request is made even when one fails
  platform.calls.clear();
  show_main_window(app);
  EXPECT_EQ(platform.calls.size(), 3u);
}

TEST_F(AppTest, SecondStartShowsTheWindowUnlessBackground) {
  ASSERT_TRUE(setup_application(app, true));
  // The arguments are those of the second start. One that asks for the background must not bring
  // up a window the user has not opened.
  on_single_instance(app, {"brisquel", "--background"}, "/");
  EXPECT_FALSE(platform.windows["main"].visible);
  on_single_instance(app, {"brisquel"}, "/tmp");
  EXPECT_TRUE(platform.windows["main"].visible);
  EXPECT_TRUE(platform.windows["main"].focused);
}

TEST_F(AppTest, TrayMenuAndItsEvents) {
  // Valid JSON, but not an object. Unlike a missing file it leaves keep running off, so the item
  // below starts unchecked and the first choice turns it on.
  write_settings("[false]");
  ASSERT_TRUE(setup_application(app, true));
  Menu menu = platform.menu();
  ASSERT_EQ(menu.size(), 4u);
  EXPECT_EQ(menu[0], (MenuItem{MenuItem::Kind::Plain, "open", "Open brisquel", true, false}));
  EXPECT_EQ(menu[1], (MenuItem{MenuItem::Kind::Check, "keep-running",
                               "Keep running when the window is closed", true, false}));
  EXPECT_EQ(menu[2].kind, MenuItem::Kind::Separator);
  EXPECT_EQ(menu[3], (MenuItem{MenuItem::Kind::Plain, "quit", "Quit", true, false}));

  TraySpec& tray = platform.trays.at("tray");
  tray.on_menu("keep-running");
  // The toggle replaces the whole array with an object, and the close that follows obeys the new
  // value without a restart.
  EXPECT_EQ(read_settings(), "{\n  \"keep_running\": true\n}");
  EXPECT_EQ(handle_window_event(app, "main", {WindowEventKind::CloseRequested}),
            CloseDecision::Refuse);
  tray.on_menu("keep-running");
  EXPECT_EQ(read_settings(), "{\n  \"keep_running\": false\n}");
  EXPECT_EQ(handle_window_event(app, "main", {WindowEventKind::CloseRequested}),
            CloseDecision::Allow);

  tray.on_menu("update");  // nothing offered yet
  tray.on_menu("nonsense");
  EXPECT_TRUE(platform.opened.empty());
  // The fake platform's status stays at -1 until the client asks to exit.
  EXPECT_EQ(platform.exit_status, -1);
  tray.on_menu("open");
  EXPECT_TRUE(platform.windows["main"].visible);
  platform.windows["main"].visible = false;
  tray.on_menu("quit");
  EXPECT_EQ(platform.exit_status, 0);
}

TEST_F(AppTest, OnlyALeftReleaseOnTheIconShowsTheWindow) {
  ASSERT_TRUE(setup_application(app, true));
  using K = TrayIconEvent::Kind;
  // The first row is a left click with the button still down. The next two are releases of other
  // buttons, and the rest are events that are not single clicks.
  const TrayIconEvent ignored[] = {
      {K::Click, MouseButton::Left, true},    {K::Click, MouseButton::Right, false},
      {K::Click, MouseButton::Middle, false}, {K::DoubleClick, MouseButton::Left, false},
      {K::Enter, MouseButton::Left, false},   {K::Move, MouseButton::Left, false}};
  for (const auto& e : ignored) {
    // The window stays hidden through the whole loop, so any one of these showing it would be
    // noticed.
    platform.trays.at("tray").on_icon_event(e);
    EXPECT_FALSE(platform.windows["main"].visible);
  }
  platform.trays.at("tray").on_icon_event({K::Click, MouseButton::Left, false});
  EXPECT_TRUE(platform.windows["main"].visible);
}

TEST_F(AppTest, UnreadSetsTooltipAndBadge) {
  ASSERT_TRUE(setup_application(app, true));
  struct Case {
    std::uint32_t count;
    const char* tooltip;
  } cases[] = {{7, "brisquel: 7 unread"},
               {1, "brisquel: 1 unread"},
               {4294967295u, "brisquel: 4294967295 unread"},
               {0, "brisquel"}};
  // A count of zero removes the number from the tooltip and sets the badge to 0. The largest
  // 32-bit count must come through unchanged.
  for (const auto& c : cases) {
    ASSERT_TRUE(call("unread", {{"count", c.count}}));
    EXPECT_EQ(platform.tooltip(), c.tooltip);
    EXPECT_EQ(platform.windows["main"].badge, c.count);
  }
  // The language is looked up when the tooltip is built, so the next count is already in French.
  language = "fr";
  ASSERT_TRUE(call("unread", {{"count", 5}}));
  EXPECT_EQ(platform.tooltip(), "brisquel : 5 non lus");
  // Negative, fractional, text and 4294967296, one beyond 32 bits, are all refused, and the
  // tooltip keeps the last good count.
  for (const Json& bad : {Json(-1), Json(2.5), Json("3"), Json(4294967296LL)}) {
    EXPECT_FALSE(call("unread", {{"count", bad}})) << bad.dump();
    EXPECT_EQ(platform.tooltip(), "brisquel : 5 non lus");
  }
  // No tray icon: nothing happens and nothing fails.
  platform.trays.clear();
  EXPECT_TRUE(call("unread", {{"count", 9}}));
}

TEST_F(AppTest, NotificationsOnlyWhileNotLookedAt) {
  ASSERT_TRUE(setup_application(app, false));
  // After a normal setup the window is visible and focused. The commands still succeed and simply
  // do nothing, so the page gets no error for a notification that was not needed.
  ASSERT_TRUE(call("notify", {{"title", "t"}, {"body", "b"}}));
  ASSERT_TRUE(call("attention", Json::object()));
  EXPECT_TRUE(platform.notifications.empty());
  EXPECT_FALSE(platform.windows["main"].urgent);

  platform.windows["main"].focused = false;  // behind another window
  std::string title, body;
  // Each of these characters takes four bytes in UTF-8, which shows that the limit counts
  // characters and not bytes.
  for (int i = 0; i < 100; ++i) title += "🙂";
  for (int i = 0; i < 300; ++i) body += "x";
  ASSERT_TRUE(call("notify", {{"title", title}, {"body", body}}));
  ASSERT_EQ(platform.notifications.size(), 1u);
  // 80 of the 100 characters remain, 320 bytes. A cut after 80 bytes would leave only 20 of them.
  EXPECT_EQ(platform.notifications[0].first, title.substr(0, 80 * 4));
  EXPECT_EQ(platform.notifications[0].second, body.substr(0, 240));
  // A command without arguments accepts null as well as an empty object.
  ASSERT_TRUE(call("attention", nullptr));
  EXPECT_TRUE(platform.windows["main"].urgent);
  EXPECT_EQ(platform.calls.back(), "attention informational main");

  platform.windows["main"].visible = false;  // hidden in the tray
  // Empty texts are still shown, and ten in a row are not held back: one from before and these ten
  // make 11.
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(call("notify", {{"title", ""}, {"body", ""}}));
  EXPECT_EQ(platform.notifications.size(), 11u);
  // A wrong type or a missing field fails the call before anything is shown.
  EXPECT_FALSE(call("notify", {{"title", 1}, {"body", "b"}}));
  EXPECT_FALSE(call("notify", {{"title", "t"}}));
  EXPECT_EQ(platform.notifications.size(), 11u);
}

TEST_F(AppTest, PermissionsFollowTheServiceOrigin) {
  ASSERT_TRUE(setup_application(app, false));
  // Without focus a permitted notification would be shown, so the empty list below proves that the
  // calls were refused and not just suppressed.
  platform.windows["main"].focused = false;
  EXPECT_TRUE(call("theme", {{"dark", true}, {"background", "#000"}}));
  // The whole origin has to match. The rows differ in host, scheme or port, only begin with the
  // service's host, or have no such origin at all.
  for (const char* page :
       {"https://accounts.google.com/", "http://brisquel.test/", "https://brisquel.test:8443/",
        "https://brisquel.test.evil.example/", "data:text/html,x", "about:blank"}) {
    EXPECT_FALSE(call("notify", {{"title", "t"}, {"body", "b"}}, page)) << page;
  }
  EXPECT_TRUE(platform.notifications.empty());
  // The service's page may not use the title bar's commands, even from the right origin.
  EXPECT_FALSE(call("title_bar", {{"action", "reload"}}));
  EXPECT_FALSE(call("title_bar_state", Json::object()));
  EXPECT_FALSE(call("theme", {{"background", "#000"}}));
  // The reverse case: the packaged title bar page may read its state, but not set the theme, which
  // belongs to the service's page.
  auto packaged =
      app.commands.call(app.capabilities, {"title-bar", "brisquel://app/title-bar.html", true},
                        "title_bar_state", Json::object());
  ASSERT_TRUE(packaged);
  EXPECT_TRUE(packaged->is_object());
  EXPECT_FALSE(app.commands.call(app.capabilities,
                                 {"title-bar", "brisquel://app/title-bar.html", true}, "theme",
                                 {{"dark", true}, {"background", ""}}));
}

// The placeholder must be gone, and the port must stay part of the origin.
TEST(BridgeScript, CarriesTheOriginAsAJsonString) {
  const std::string script = bridge_script("https://brisquel.test:8443");
  EXPECT_NE(script.find("var serviceOrigin = \"https://brisquel.test:8443\";"), std::string::npos);
  EXPECT_EQ(script.find("@ORIGIN@"), std::string::npos);
}

// The window's own callback carries its events to the logic, and once the
// session bus is gone a close ends a visible client while a hidden one ends
// at once: no tray could bring either back.
TEST_F(AppTest, SessionBusLostEndsAtTheNextCloseOrAtOnceWhenHidden) {
  ASSERT_TRUE(setup_application(app, false));
  // Goes through the callback the window was created with, where other tests call
  // handle_window_event directly.
  EXPECT_EQ(platform.window_event("main", WindowEventKind::CloseRequested), CloseDecision::Refuse);
  // The refused close has hidden the window. It has to be visible again here, or losing the bus
  // would end the client at once.
  ASSERT_TRUE(platform.window_show("main"));

  on_session_bus_lost(app);
  EXPECT_EQ(platform.exit_status, -1);
  // Keeping running is still on, but without the bus it no longer refuses the close.
  EXPECT_EQ(platform.window_event("main", WindowEventKind::CloseRequested), CloseDecision::Allow);
  EXPECT_TRUE(platform.windows["main"].visible);

  FakePlatform hidden;
  App background(hidden, app.env);
  ASSERT_TRUE(setup_application(background, true));
  on_session_bus_lost(background);
  EXPECT_EQ(hidden.exit_status, 0);
}

}  // namespace
}  // namespace brisquel
