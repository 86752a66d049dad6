// The client's keys and Ctrl+wheel zoom driven through the content view's
// description, as the adapter reports them, over the fake platform.
#include "core/app/page_keys.h"

#include <gtest/gtest.h>

#include <memory>

#include "client_run.h"
#include "modifier_keys.h"

namespace brisquel {
namespace {

using namespace testing::keys;

// A run whose keys and wheel steps reach the content view's description.
struct KeyRun : testing::ClientRun {
  using ClientRun::ClientRun;
  bool key(Key key, Modifiers m, KeyMoment moment = KeyMoment::PageLeftIt) {
    return view().on_key(KeyPress{key, m}, moment);
  }
  bool wheel(WheelStep::Kind kind, Modifiers m, double delta = 0.0) {
    return view().on_wheel(WheelStep{kind, delta, m});
  }
};

class PageKeys : public ::testing::Test {
 protected:
  testing::ScratchConfig config;
};

TEST_F(PageKeys, ZoomByKeyIsKeptAcrossARestart) {
  {
    KeyRun first(config);
    ASSERT_TRUE(first.started);
    EXPECT_DOUBLE_EQ(first.view().zoom_factor, 1.0);
    EXPECT_TRUE(first.key(Key::Equal, kCtrl));
    EXPECT_TRUE(first.key(Key::Plus, kCtrl));
    EXPECT_EQ(first.platform.calls,
              (std::vector<std::string>{"zoom content 110", "zoom content 125"}));
    EXPECT_EQ(config.read("zoom.json"), "{\n  \"zoom_percent\": 125\n}\n");
  }
  KeyRun second(config);
  ASSERT_TRUE(second.started);
  // The view starts at the remembered level, and the next step goes on from it.
  EXPECT_DOUBLE_EQ(second.view().zoom_factor, 1.25);
  EXPECT_TRUE(second.key(Key::Minus, kCtrl));
  EXPECT_DOUBLE_EQ(second.platform.zoom.at(kContentView), 1.1);
  EXPECT_TRUE(second.key(Key::Kp0, kCtrl));
  EXPECT_DOUBLE_EQ(second.platform.zoom.at(kContentView), 1.0);
  EXPECT_EQ(config.read("zoom.json"), "{\n  \"zoom_percent\": 100\n}\n");
}

TEST_F(PageKeys, AStepPastTheEndChangesAndWritesNothing) {
  config.write("zoom.json", "{\"zoom_percent\": 300}");
  KeyRun run(config);
  EXPECT_DOUBLE_EQ(run.view().zoom_factor, 3.0);
  EXPECT_TRUE(run.key(Key::Plus, kCtrl));  // taken all the same: the page must not zoom either
  EXPECT_TRUE(run.platform.calls.empty());
  EXPECT_EQ(config.read("zoom.json"), "{\"zoom_percent\": 300}");
}

TEST_F(PageKeys, CtrlWheelZoomsAndAPlainWheelScrolls) {
  KeyRun run(config);
  EXPECT_FALSE(run.wheel(WheelStep::Kind::NotchUp, kNone));
  EXPECT_TRUE(run.wheel(WheelStep::Kind::NotchUp, kCtrl));
  EXPECT_TRUE(run.wheel(WheelStep::Kind::NotchUp, kCtrl));
  EXPECT_DOUBLE_EQ(run.platform.zoom.at(kContentView), 1.25);
  // Half a notch of smooth scrolling, Ctrl let go, another half: no step,
  // as what was gathered ended with Ctrl.
  EXPECT_TRUE(run.wheel(WheelStep::Kind::Smooth, kCtrl, 0.5));
  run.view().on_key_released(KeyPress{Key::Ctrl, kCtrl});
  EXPECT_TRUE(run.wheel(WheelStep::Kind::Smooth, kCtrl, 0.5));
  EXPECT_DOUBLE_EQ(run.platform.zoom.at(kContentView), 1.25);
  EXPECT_TRUE(run.wheel(WheelStep::Kind::Smooth, kCtrl, 0.5));
  EXPECT_DOUBLE_EQ(run.platform.zoom.at(kContentView), 1.1);
  EXPECT_EQ(config.read("zoom.json"), "{\n  \"zoom_percent\": 110\n}\n");
}

TEST_F(PageKeys, EachKeyReachesWhatItActsOn) {
  struct Case {
    Key key;
    Modifiers modifiers;
    const char* call;
  };
  const Case cases[] = {
      {Key::F5, kNone, "reload content"},
      {Key::R, kCtrl, "reload content"},
      {Key::R, Modifiers{true, true, false, false}, "reload_bypass_cache content"},
      {Key::Left, kAlt, "back content"},
      {Key::Right, kAlt, "forward content"},
      {Key::P, kCtrl, "print content"},
      {Key::W, kCtrl, "close main"},
  };
  for (const Case& c : cases) {
    KeyRun run(config);
    EXPECT_TRUE(run.key(c.key, c.modifiers)) << c.call;
    EXPECT_EQ(run.platform.calls, std::vector<std::string>{c.call});
  }
}

TEST_F(PageKeys, ThePageHasItsKeysFirstButForClosingQuittingAndHistory) {
  KeyRun run(config);
  // Before the page: only the keys a page must not keep.
  EXPECT_FALSE(run.key(Key::P, kCtrl, KeyMoment::BeforePage));
  EXPECT_FALSE(run.key(Key::Plus, kCtrl, KeyMoment::BeforePage));
  EXPECT_FALSE(run.key(Key::F5, kNone, KeyMoment::BeforePage));
  EXPECT_TRUE(run.platform.calls.empty());
  EXPECT_TRUE(run.key(Key::Left, kAlt, KeyMoment::BeforePage));
  EXPECT_TRUE(run.key(Key::W, kCtrl, KeyMoment::BeforePage));
  EXPECT_EQ(run.platform.calls, (std::vector<std::string>{"back content", "close main"}));
  // A key without a shortcut stays the page's.
  EXPECT_FALSE(run.key(Key::Other, kCtrl));
  EXPECT_FALSE(run.key(Key::W, kNone));
}

TEST_F(PageKeys, CtrlCommaOpensThePreferencesWhenThePageLeavesIt) {
  KeyRun run(config);
  EXPECT_FALSE(run.key(Key::Comma, kCtrl, KeyMoment::BeforePage));
  EXPECT_FALSE(run.platform.preferences);
  EXPECT_TRUE(run.key(Key::Comma, kCtrl));
  ASSERT_TRUE(run.platform.preferences);
  EXPECT_EQ(run.platform.preferences->title, "Preferences");
  EXPECT_EQ(run.platform.preferences->parent_window, kMainWindow);
}

TEST_F(PageKeys, CtrlQEndsTheClientAsTheTraysQuitDoes) {
  KeyRun by_key(config);
  EXPECT_TRUE(by_key.key(Key::Q, kCtrl, KeyMoment::BeforePage));
  KeyRun by_tray(config);
  by_tray.platform.trays.at(kTrayId).on_menu("quit");
  EXPECT_EQ(by_key.platform.exit_status, 0);
  EXPECT_EQ(by_key.platform.calls, by_tray.platform.calls);
}

TEST_F(PageKeys, CtrlWHidesTheWindowWhenTheClientKeepsRunning) {
  KeyRun run(config);
  run.app.settings.with([](Settings& s) { s.keep_running = true; });
  // The fake raises no close request by itself; the adapter's does, and it
  // reaches the window's own handler.
  EXPECT_TRUE(run.key(Key::W, kCtrl, KeyMoment::BeforePage));
  ASSERT_EQ(run.platform.calls, std::vector<std::string>{"close main"});
  EXPECT_EQ(run.platform.window_event(kMainWindow, WindowEventKind::CloseRequested),
            CloseDecision::Refuse);
  EXPECT_FALSE(run.platform.windows.at(kMainWindow).visible);
  EXPECT_EQ(run.platform.exit_status, -1);
}

}  // namespace
}  // namespace brisquel
