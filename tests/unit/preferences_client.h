// A run of the whole client over the fake platform for the preferences: a
// wall clock the test steps by hand, a fixed time zone and a scratch
// configuration (and autostart) home that outlives the run, and the
// spelling dictionaries the machine has.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/app/app.h"
#include "core/app/preferences_window.h"
#include "fake_platform.h"
#include "scratch_dir.h"

namespace brisquel::testing {

// 2026-03-10 14:00:00 in Berlin (13:00 UTC), a Tuesday.
inline constexpr std::int64_t kTuesdayTwoPm = 1773147600;

struct PreferencesClient {
  explicit PreferencesClient(const ScratchDir& home, std::int64_t* now,
                             std::vector<std::string> args = {"brisquel"},
                             std::string language = "", std::vector<std::string> dictionaries = {})
      : app(platform, environment_of({{"XDG_CONFIG_HOME", home.str()}, {"LANGUAGE", language}})) {
    platform.engine_facts.dictionaries = std::move(dictionaries);
    app.preferences.wall_clock = [now] { return WallTime(std::chrono::seconds(*now)); };
    app.preferences.time_zone = "Europe/Berlin";
    register_commands(app);
    started = static_cast<bool>(setup_application(app, start_in_background(args)));
    if (asks_for_preferences(args)) open_preferences(app);
  }
  void unfocus() { platform.windows.at(kMainWindow).focused = false; }
  std::filesystem::path file(const ScratchDir& home) const {
    return home.path() / "app.brisquel.desktop" / "preferences.json";
  }

  FakePlatform platform;
  App app;
  bool started = false;
};

}  // namespace brisquel::testing
