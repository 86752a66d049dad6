// The windows' remembered geometry, driven through the fake platform: the
// reports of one run, the file written at its end, and the placement the
// next run asks of the platform.
#include "core/app/window_memory.h"

#include <gtest/gtest.h>

#include "client_run.h"
#include "core/base/json.h"

namespace brisquel {
namespace {

using testing::ClientRun;
using testing::read_bytes;
using testing::ScratchConfig;
using Kind = WindowReport::Kind;

// Builds a report in the platform's own units, before scaling; the maximised, minimised, withdrawn
// and fullscreen flags keep their defaults, which makes it an ordinary one. An empty position
// stands for a desktop that does not tell the place.
WindowReport configured(Size inner, std::optional<Position> position, int scale = 1) {
  WindowReport r;
  r.kind = Kind::Configured;
  r.inner = inner;
  r.position = position;
  r.scale = scale;
  return r;
}

// Carries flags only, with no size or place set, so it can change the remembered state but offers
// no geometry to remember.
WindowReport state_changed(bool maximized, bool fullscreen = false) {
  WindowReport r;
  r.kind = Kind::StateChanged;
  r.maximized = maximized;
  r.fullscreen = fullscreen;
  return r;
}

WindowReport ended(bool visible) {
  WindowReport r;
  r.kind = Kind::Ended;
  r.visible = visible;
  return r;
}

Json written_main(const ScratchConfig& config) {
  Json root = Json::parse(read_bytes(config.dir() / std::string(kWindowStateFile)));
  return root.at(kMainWindow);
}

// Two runs share one configuration directory. The first lives in its own block, so it has ended
// and been destroyed before the file is read and the second one starts.
TEST(WindowMemory, OrdinaryGeometryOfOneRunPlacesTheNextOne) {
  ScratchConfig config;
  {
    ClientRun first(config);
    ASSERT_TRUE(first.started);
    // Nothing remembered: the description's size, the desktop's place.
    EXPECT_EQ(first.platform.placements.at(kMainWindow), WindowPlacement{});
    auto& p = first.platform;
    // The file holds sizes and places multiplied by the scale: 1000 by 700 at scale 2 is written
    // as 2000 by 1400, and the place 40, 30 as 80, 60.
    p.window_report(kMainWindow, configured({1000, 700}, Position{40, 30}, 2));
    p.window_report(kMainWindow, state_changed(true));
    // Maximised: neither size nor place is taken, and the place before it is
    // kept as prev_x, prev_y.
    WindowReport big = configured({1920, 1080}, Position{0, 0}, 2);
    // The report itself must carry the flag, since each configure is judged by its own flags.
    // Taken as ordinary, this one would overwrite the size with 3840 by 2160.
    big.maximized = true;
    p.window_report(kMainWindow, big);
    p.window_report(kMainWindow, ended(true));
    end_application(first.app);
  }
  Json main = written_main(config);
  EXPECT_EQ(main, Json::parse(R"({"width":2000,"height":1400,"x":80,"y":60,"prev_x":80,)"
                              R"("prev_y":60,"maximized":true,"visible":true,)"
                              R"("decorated":true,"fullscreen":false})"));

  ClientRun second(config);
  ASSERT_TRUE(second.started);
  // The fake's display has scale 1 and reaches the place.
  EXPECT_EQ(second.platform.placements.at(kMainWindow),
            (WindowPlacement{Size{2000, 1400}, Position{80, 60}, true, false}));
}

// The remembered geometry is divided by the display's scale before use: at scale 2, 1600 by 1000
// becomes 800 by 500 and the place 3000, 200 becomes 1500, 100. That scaled place lies on a
// monitor 1920 wide, where 3000 would not. At scale 1 with that monitor alone the place is
// dropped, but size and fullscreen are still restored.
TEST(WindowMemory, PlacementFollowsScaleAndOnlyReachablePlaces) {
  WindowGeometry g;
  g.width = 1600;
  g.height = 1000;
  g.x = 3000;
  g.y = 200;
  g.fullscreen = true;
  struct Case {
    const char* what;
    DisplayFacts display;
    std::optional<Position> position;
  };
  const Case cases[] = {
      {"on the second monitor",
       {1, {{0, 0, 1920, 1080}, {1920, 0, 2560, 1440}}},
       Position{3000, 200}},
      {"that monitor is gone", {1, {{0, 0, 1920, 1080}}}, std::nullopt},
      {"scale 2 halves size and place", {2, {{0, 0, 1920, 1080}}}, Position{1500, 100}},
  };
  for (const Case& c : cases) {
    WindowMemory memory({{kMainWindow, g}});
    // The size passed here is the description's own; it must not show in the result, because a
    // remembered size takes precedence.
    const WindowPlacement placed = memory.place(kMainWindow, {1200, 820}, c.display);
    const std::uint32_t scale = static_cast<std::uint32_t>(c.display.scale);
    EXPECT_EQ(placed.inner, (Size{1600 / scale, 1000 / scale})) << c.what;
    EXPECT_EQ(placed.position, c.position) << c.what;
    EXPECT_TRUE(placed.fullscreen) << c.what;
    EXPECT_FALSE(placed.maximize) << c.what;
  }
}

// Every row starts from 900 by 600 at 10, 20. A configure that is not ordinary may update a flag,
// as the fullscreen row shows, but its size and place are ignored. A width of 0 discards the place
// as well: 5, 6 is reported and 10, 20 stays.
TEST(WindowMemory, OnlyOrdinaryConfiguresChangeSizeAndPlace) {
  WindowGeometry g;
  g.width = 900;
  g.height = 600;
  g.x = 10;
  g.y = 20;
  struct Case {
    const char* what;
    WindowReport report;
    WindowGeometry expected;
  };
  // Takes the report by value and returns the changed copy, so a row can set one flag within its
  // initialiser.
  auto with = [](WindowReport r, auto change) {
    change(r);
    return r;
  };
  WindowGeometry resized = g;
  resized.width = 1000;
  resized.height = 700;
  WindowGeometry moved = resized;
  moved.x = 5;
  moved.y = 6;
  WindowGeometry went_fullscreen = g;
  went_fullscreen.fullscreen = true;
  const Case cases[] = {
      {"ordinary", configured({1000, 700}, Position{5, 6}), moved},
      {"no place told (Wayland) keeps the remembered one", configured({1000, 700}, std::nullopt),
       resized},
      {"minimised", with(configured({1, 1}, Position{}), [](auto& r) { r.minimized = true; }), g},
      {"withdrawn", with(configured({1, 1}, Position{}), [](auto& r) { r.withdrawn = true; }), g},
      {"fullscreen",
       with(configured({1920, 1080}, Position{}), [](auto& r) { r.fullscreen = true; }),
       went_fullscreen},
      {"no size yet", configured({0, 700}, Position{5, 6}), g},
  };
  for (const Case& c : cases) {
    WindowMemory memory({{kMainWindow, g}});
    // Follows the order of a real run: the window is placed, then reports arrive, then its end is
    // reported, and only after that is the remembered state read.
    memory.place(kMainWindow, {1200, 820}, DisplayFacts{});
    memory.report(kMainWindow, c.report);
    memory.report(kMainWindow, ended(false));
    EXPECT_EQ(memory.remembered().at(kMainWindow), c.expected) << c.what;
  }
}

// The main window is placed, maximised and ended without a single configure, so no ordinary size
// is ever known. No entry may be made up for it, and the entry of the other window must survive
// unchanged.
TEST(WindowMemory, AWindowNeverSeenInAnOrdinaryStateLeavesTheFileAlone) {
  WindowGeometry other;
  other.width = 300;
  other.height = 200;
  WindowMemory memory({{"other", other}});
  memory.place(kMainWindow, {1200, 820}, DisplayFacts{});
  memory.report(kMainWindow, state_changed(true));
  memory.report(kMainWindow, ended(true));
  EXPECT_EQ(memory.remembered(), (WindowStates{{"other", other}}));
}

}  // namespace
}  // namespace brisquel
