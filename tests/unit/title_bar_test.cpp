/*
 * Drives the title bar's state, publications and actions through an App on a fake platform, and
 * checks the scripts and calls the fake has recorded. Events such as a focus change, a page load
 * or a new title update the TitleBarState kept in app.title_bar, and a real change is sent as a
 * script to the web view labelled title-bar, if there is one. The fixture creates the main window
 * and the content view but no title-bar view, so a test that expects publications adds it first.
 * The last two tests use a fake whose evaluation can be held up, to check publishing while other
 * threads change the same state.
 */
#include "core/app/title_bar.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

#include "core/app/app.h"
#include "fake_environment.h"
#include "fake_platform.h"

namespace brisquel {
namespace {

using testing::FakePlatform;

class TitleBarTest : public ::testing::Test {
 protected:
  TitleBarTest() : app(platform, testing::environment_of({})) {
    app.title_bar.put(initial_title_bar_state(strings_for(Language::English)));
    platform.windows["main"] = {};
    platform.webviews["content"] = {};
  }

  // Publications that reached the title bar web view.
  std::vector<std::string> published() {
    std::vector<std::string> out;
    for (const auto& e : platform.evaluated) {
      // With start position 0, rfind can match only at the beginning, so a script that merely
      // contains the label is not counted. The prefix is 10 characters long, so "title-bar|x"
      // yields "x".
      if (e.rfind("title-bar|", 0) == 0) out.push_back(e.substr(10));
    }
    return out;
  }
  // Returns a copy taken inside with(). The result is dereferenced unchecked, so this may be
  // called only while a usable record is in place; the test of the poisoned and the missing record
  // does without it.
  TitleBarState state() {
    return *app.title_bar.with([](TitleBarState& s) { return s; });
  }

  // Must stay above app: members are constructed in the order of declaration, and app is built
  // from the platform.
  FakePlatform platform;
  App app;
};

TEST_F(TitleBarTest, InitialJsonFormIsCompactOrderedAndLocalised) {
  // Comparing the whole text pins the order of the keys and the absence of spaces as well as the
  // values. An optional field without a value is written as null rather than left out, and
  // {version} stays a placeholder in the label.
  EXPECT_EQ(title_bar_json(state()),
            R"({"title":"brisquel","dark":null,"background":null,"maximized":false,)"
            R"("focused":true,"loading":true,"update":null,"updating":false,)"
            R"("updateFailed":false,"canGoBack":false,"canGoForward":false,)"
            R"("labels":{"home":"Home","back":"Back","forward":"Forward","reload":"Reload",)"
            R"("minimize":"Minimize","maximize":"Maximize","restore":"Restore","close":"Close",)"
            R"("update":"Update to {version}","updating":"Downloading the update …",)"
            R"("updateFailed":"Update failed"}})");
  // The labels are part of the state, so the language is settled when the initial state is made.
  auto german = initial_title_bar_state(strings_for(Language::German));
  EXPECT_NE(title_bar_json(german).find(R"("home":"Startseite")"), std::string::npos);
}

TEST_F(TitleBarTest, JsonEscapesOnlyWhatJsonRequires) {
  TitleBarState s = state();
  // A hex escape in C++ takes in as many hex digits as follow, so the space after \x01 also ends
  // it at the single byte 1.
  s.title = "a\"b\\c\n\x01 é 🙂";
  s.dark = true;
  s.background = "#000";
  const std::string json = title_bar_json(s);
  EXPECT_NE(json.find(R"("title":"a\"b\\c\n\u0001 é 🙂")"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("dark":true,"background":"#000")"), std::string::npos);
  // The script looks for window.titleBar first, so in a page that has not defined it yet nothing
  // is called and no error is raised.
  EXPECT_EQ(title_bar_script("{}"), "window.titleBar && window.titleBar.apply({})");
}

TEST_F(TitleBarTest, PublishesOnlyRealChangesAndOnlyWhenTheViewExists) {
  title_bar_focus_changed(app, false);  // no title-bar view: state changes, nothing sent
  EXPECT_FALSE(state().focused);
  EXPECT_TRUE(published().empty());

  platform.webviews["title-bar"] = {};
  title_bar_focus_changed(app, false);  // same value: nothing
  EXPECT_TRUE(published().empty());
  title_bar_focus_changed(app, true);
  ASSERT_EQ(published().size(), 1u);
  EXPECT_EQ(published()[0], title_bar_script(title_bar_json(state())));
  title_bar_theme_report(app, true, "#0c0d18");
  title_bar_theme_report(app, true, "#0c0d18");
  // One publication came from the focus change and one from the first report; the identical second
  // report adds none.
  EXPECT_EQ(published().size(), 2u);
}

TEST_F(TitleBarTest, FirstServiceLoadPublishesLoadingThenHistory) {
  platform.webviews["title-bar"] = {};
  title_bar_page_load(app, "https://brisquel.test/", PageLoad::Started);
  // The initial state is already loading, and the service's own address leaves the colours alone,
  // so Started changes nothing and nothing is sent.
  EXPECT_TRUE(published().empty());
  title_bar_page_load(app, "https://brisquel.test/", PageLoad::Finished);
  auto sent = published();
  // Finished makes two changes with a publication each: loading turns false first, then the
  // history buttons are enabled. That is why the first script still has canGoBack false.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_NE(sent[0].find(R"("loading":false)"), std::string::npos);
  EXPECT_NE(sent[0].find(R"("canGoBack":false)"), std::string::npos);
  EXPECT_NE(sent[1].find(R"("canGoBack":true,"canGoForward":true)"), std::string::npos);
}

// The buttons follow no history: the very first page, which has nowhere to go
// back or forward to, enables both, and later pages never disable them.
TEST_F(TitleBarTest, HistoryButtonsAreEnabledByTheFirstPageAndStaySo) {
  title_bar_page_load(app, "https://brisquel.test/", PageLoad::Started);
  EXPECT_FALSE(state().can_go_back);
  EXPECT_FALSE(state().can_go_forward);
  title_bar_page_load(app, "https://brisquel.test/", PageLoad::Finished);
  EXPECT_TRUE(state().can_go_back);
  EXPECT_TRUE(state().can_go_forward);

  title_bar_page_load(app, "https://accounts.example/", PageLoad::Started);
  title_bar_page_load(app, "https://accounts.example/", PageLoad::Finished);
  title_bar_title_changed(app, "Sign in");
  EXPECT_TRUE(state().can_go_back);
  EXPECT_TRUE(state().can_go_forward);
}

TEST_F(TitleBarTest, HistoryButtonsStayOffWithoutTheContentView) {
  // Without the content view a title is still taken over, but neither a finished load nor a title
  // enables the buttons.
  platform.webviews.erase("content");
  title_bar_page_load(app, "https://brisquel.test/", PageLoad::Finished);
  title_bar_title_changed(app, "Inbox");
  EXPECT_EQ(state().title, "Inbox");
  EXPECT_FALSE(state().can_go_back);
  EXPECT_FALSE(state().can_go_forward);
  // The direct call shows that the condition also holds for the step itself, not just for the
  // events that lead to it.
  enable_history_buttons(app);
  EXPECT_FALSE(state().can_go_back);
}

TEST_F(TitleBarTest, ForeignPageDropsTheSiteColoursServicePageKeepsThem) {
  // The colours stay only if scheme, host and port all match the service. Path, query and fragment
  // do not count, the case of the host is ignored, and :443 equals the https default. Plain http,
  // port 8443 and text that is no address all count as foreign.
  struct Case {
    const char* address;
    bool keeps;
  } cases[] = {{"https://brisquel.test/inbox?x#y", true},
               {"https://BRISQUEL.test:443/", true},
               {"http://brisquel.test/", false},
               {"https://brisquel.test:8443/", false},
               {"https://accounts.google.com/", false},
               {"about:blank", false},
               {"data:text/html,x", false},
               {"not an address", false}};
  for (const auto& c : cases) {
    // Sets both colours anew for each case, because a foreign page in the case before has cleared
    // them.
    title_bar_theme_report(app, true, "#123456");
    title_bar_page_load(app, c.address, PageLoad::Started);
    EXPECT_EQ(state().dark.has_value(), c.keeps) << c.address;
    EXPECT_EQ(state().background.has_value(), c.keeps) << c.address;
    EXPECT_TRUE(state().loading);
  }
}

TEST_F(TitleBarTest, TitlesAreTrimmedCutAndBlankOnesIgnored) {
  // The ideographic space U+3000 is trimmed like the space and the tab, so this title is blank. It
  // neither replaces the initial title nor enables the buttons, as any accepted title does below.
  title_bar_title_changed(app, " \t\u3000 ");
  EXPECT_EQ(state().title, "brisquel");
  EXPECT_FALSE(state().can_go_back);

  title_bar_title_changed(app, "\u2003 Inbox (3) \n");
  EXPECT_EQ(state().title, "Inbox (3)");
  EXPECT_TRUE(state().can_go_back);
  EXPECT_TRUE(state().can_go_forward);

  std::string long_title;
  for (int i = 0; i < 200; ++i) long_title += "é";
  title_bar_title_changed(app, long_title);
  // The limit counts characters, not bytes: of 200 letters 160 remain, which is 320 bytes because
  // é takes two in UTF-8. A cut at 160 bytes would leave only 80 letters.
  EXPECT_EQ(state().title, long_title.substr(0, 160 * 2));
}

TEST_F(TitleBarTest, ThemeBackgroundAcceptance) {
  // Forty characters are the longest text accepted. Two spaces pass although the empty text does
  // not, so being blank is no ground for refusal. A semicolon, a newline or a letter outside ASCII
  // is refused wherever it stands in these texts.
  struct Case {
    std::string text;
    bool accepted;
  } cases[] = {{"#0c0d18", true},
               {"rgba(21, 22, 43, 0.07)", true},
               {"  ", true},
               {"50%", true},
               {std::string(40, 'a'), true},
               {std::string(41, 'a'), false},
               {"", false},
               {"var(--ground)", false},
               {"red;", false},
               {"#ffffff\n", false},
               {"grün", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(theme_background_accepted(c.text), c.accepted) << c.text;
    title_bar_theme_report(app, false, c.text);
    // A refused background does not void the report: dark is stored in every case, and the
    // background is emptied even if the case before had set one, as when 41 letters follow 40.
    EXPECT_EQ(state().dark, std::optional<bool>(false));
    EXPECT_EQ(state().background.has_value(), c.accepted) << c.text;
  }
}

TEST_F(TitleBarTest, UnusableOrMissingRecord) {
  // An exception that leaves the callback poisons the record, and with() keeps it from reaching
  // the test.
  app.title_bar.with([](TitleBarState&) -> void { throw 1; });
  ASSERT_TRUE(app.title_bar.poisoned());
  platform.webviews["title-bar"] = {};
  title_bar_focus_changed(app, false);
  EXPECT_TRUE(published().empty());
  // A poisoned record counts as having no state: the command succeeds with null instead of
  // failing, and the focus change before it published nothing.
  auto answer = title_bar_state_command(app);
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->is_null());

  FakePlatform other;
  // Nothing was put into this App's title bar, and a record that was never there gives the same
  // null answer.
  App empty(other, app.env);
  EXPECT_TRUE(title_bar_state_command(empty)->is_null());
}

TEST_F(TitleBarTest, StateCommandAnswersTheJsonForm) {
  auto answer = title_bar_state_command(app);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->dump(), title_bar_json(state()));
}

TEST_F(TitleBarTest, Actions) {
  struct Case {
    const char* action;
    const char* expected_call;  // first call after the look-ups
    // True if the action must end by focusing the content view; for close and drag the last call
    // must be another one.
    bool focus;
  } cases[] = {
      {"home", "navigate content https://brisquel.test/", true},
      {"back", "eval content", true},
      {"forward", "eval content", true},
      {"reload", "reload content", true},
      {"minimize", "minimize main", true},
      {"toggle-maximize", "maximize main", true},
      {"close", "close main", false},
      {"drag", "drag main", false},
  };
  for (const auto& c : cases) {
    // Each case reads the first and the last call, so those of the case before must go.
    platform.calls.clear();
    auto answer = title_bar_command(app, c.action);
    ASSERT_TRUE(answer) << c.action;
    EXPECT_TRUE(answer->is_null());
    ASSERT_FALSE(platform.calls.empty()) << c.action;
    EXPECT_EQ(platform.calls.front(), c.expected_call) << c.action;
    EXPECT_EQ(platform.calls.back() == "webview_focus content", c.focus) << c.action;
  }
  // The recorded call names only the view, so the scripts are checked here. This list is not
  // cleared between cases, and with no title-bar view no publications get in, so back and forward
  // are its first two entries.
  EXPECT_EQ(platform.evaluated[0], "content|history.back()");
  EXPECT_EQ(platform.evaluated[1], "content|history.forward()");
}

TEST_F(TitleBarTest, ToggleMaximizeRestoresOrMaximizesWhenUnknown) {
  platform.windows["main"].maximized = true;
  ASSERT_TRUE(title_bar_command(app, "toggle-maximize"));
  EXPECT_FALSE(platform.windows["main"].maximized);
  // The query now fails while the fake still holds maximized as true. The maximize call below
  // therefore shows that an unknown state is treated as not maximized.
  platform.windows["main"].fail_queries = true;
  platform.windows["main"].maximized = true;
  platform.calls.clear();
  ASSERT_TRUE(title_bar_command(app, "toggle-maximize"));
  EXPECT_EQ(platform.calls.front(), "maximize main");
}

TEST_F(TitleBarTest, ActionErrors) {
  // Action names are matched with their case, so Home is not home.
  auto unknown = title_bar_command(app, "Home");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.reason(), "unknown action Home");

  platform.fail_window_ops = true;
  platform.calls.clear();
  auto failed = title_bar_command(app, "minimize");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.reason(), "minimize failed");
  EXPECT_EQ(platform.calls.back(), "webview_focus content");  // focus requested anyway

  platform.webviews.erase("content");
  EXPECT_EQ(title_bar_command(app, "reload").reason(), "no content");
  // The window is looked up before the action's name is judged, so even bogus reports the missing
  // window and not an unknown action. The content view is gone too by now, yet the window is the
  // one named.
  platform.windows.erase("main");
  EXPECT_EQ(title_bar_command(app, "update").reason(), "no window");
  EXPECT_EQ(title_bar_command(app, "bogus").reason(), "no window");
}

// A title bar web view whose publication waits, as the real one may wait for
// the user-interface thread, and records what reaches the page.
class WaitingTitleBar : public FakePlatform {
 public:
  WaitingTitleBar() { webviews["title-bar"] = {}; }
  Status webview_eval(const std::string& label, const std::string& script) override {
    // A script for another view is refused, so it can't pass as something the title bar's page
    // received.
    if (label != "title-bar") return fail("unexpected view " + label);
    // Runs before the mutex is taken, so a callback that blocks holds up neither received() nor
    // another evaluation.
    if (while_publishing) while_publishing();
    std::lock_guard lock(mutex_);
    page.push_back(script);
    return {};
  }
  std::vector<std::string> received() {
    std::lock_guard lock(mutex_);
    return page;
  }
  // Read without the lock, so it must be set before the first publication and not replaced while
  // other threads may publish.
  std::function<void()> while_publishing;

 private:
  std::mutex mutex_;
  std::vector<std::string> page;
};

TEST(TitleBarPublication, TheStateStaysUsableWhilePublishing) {
  WaitingTitleBar platform;
  App app(platform, testing::environment_of({}));
  app.title_bar.put(initial_title_bar_state(strings_for(Language::English)));
  // The user-interface thread changing the state while a publication waits
  // for it: with the lock held across the publication it would wait forever.
  // (Out here, so a change stuck behind a held lock finishes once the
  // lock is let go, rather than leaving the test waiting for it forever.)
  std::future<void> other_thread;
  bool changed_meanwhile = false;
  bool first = true;
  platform.while_publishing = [&] {
    // Only the first publication starts the other thread. The second one runs this callback again
    // and has to pass straight through.
    if (!std::exchange(first, false)) return;
    other_thread = std::async(std::launch::async, [&] { title_bar_focus_changed(app, false); });
    // Ready means that the focus change returned while this publication was still held up. The
    // limit of 10 seconds turns a blocked change into a failed expectation instead of a test that
    // hangs.
    changed_meanwhile =
        other_thread.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  };
  title_bar_maximized_changed(app, true);
  EXPECT_TRUE(changed_meanwhile);
  // The change made meanwhile reached the page after the first, as its own
  // publication.
  const auto page = platform.received();
  // The focus change returned before the first script was recorded, yet its form comes second: a
  // change made during a publication follows it and does not overtake it.
  ASSERT_EQ(page.size(), 2u);
  // This form was made before the focus changed, so it must still say focused.
  EXPECT_NE(page[0].find(R"("maximized":true,"focused":true)"), std::string::npos) << page[0];
  TitleBarState now = *app.title_bar.with([](TitleBarState& s) { return s; });
  EXPECT_EQ(page[1], title_bar_script(title_bar_json(now)));
}

TEST(TitleBarPublication, ConcurrentChangesEndWithTheLatestFormAndNeverGoBack) {
  WaitingTitleBar platform;
  App app(platform, testing::environment_of({}));
  app.title_bar.put(initial_title_bar_state(strings_for(Language::English)));
  // Yielding inside a publication gives the other threads an opening to change the state in the
  // middle of it.
  platform.while_publishing = [] { std::this_thread::yield(); };
  // Each thread counts its own title up; a page that received an older
  // title of a thread after a newer one got the forms out of order.
  constexpr int kThreads = 4;
  constexpr int kChanges = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value, since the loop goes on changing it while the thread runs.
    threads.emplace_back([&app, t] {
      for (int i = 1; i <= kChanges; ++i) {
        // Gives titles such as "t2 57". The reading below relies on a thread number of one digit,
        // so kThreads must not go above 10.
        title_bar_title_changed(app, "t" + std::to_string(t) + " " + std::to_string(i));
      }
    });
  }
  for (auto& thread : threads) thread.join();

  const auto page = platform.received();
  ASSERT_FALSE(page.empty());
  TitleBarState last = *app.title_bar.with([](TitleBarState& s) { return s; });
  // Forms in between may be skipped, but with all threads joined the last script must show the
  // final state.
  EXPECT_EQ(page.back(), title_bar_script(title_bar_json(last)));
  std::vector<int> seen(kThreads, 0);
  for (const std::string& script : page) {
    const auto at = script.find(R"("title":"t)");
    if (at == std::string::npos) continue;  // the history buttons' own change
    // The pattern searched for is 10 characters long, so the thread's digit is at 10 and the count
    // starts at 12, after the space. "t2 57" gives 2 and 57, as stoi stops at the closing quote.
    const int thread = script[at + 10] - '0';
    const int count = std::stoi(script.substr(at + 12));
    // Equal counts are allowed, because the change of the history buttons can send the same title
    // once more.
    EXPECT_GE(count, seen[thread]) << script;
    seen[thread] = count;
  }
  // Only the upper bound is checked: a thread whose titles were all overtaken before they could be
  // sent stays at 0.
  for (int t = 0; t < kThreads; ++t) EXPECT_LE(seen[t], kChanges);
  // At most one script for each of the 800 title changes and one for enabling the history buttons,
  // 801 in all. There may be fewer, as one form can cover several changes.
  EXPECT_LE(page.size(), static_cast<std::size_t>(kThreads * kChanges + 1));
}

}  // namespace
}  // namespace brisquel
