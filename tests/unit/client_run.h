// One run of the whole client over the fake platform and a scratch
// configuration directory that outlives it, so a second run sees what the
// first remembered; events are delivered through the content view's
// description, as the adapter delivers them.
#pragma once

#include "core/app/app.h"
#include "fake_platform.h"
#include "scratch_dir.h"

namespace brisquel::testing {

struct ClientRun {
  // `clock`: the one the offline recovery's schedule reads, in place of the system's.
  explicit ClientRun(const ScratchConfig& config, MonotonicClock clock = {})
      : app(platform, config.environment()) {
    if (clock) app.clock = std::move(clock);
    register_commands(app);
    started = static_cast<bool>(setup_application(app, false));
    platform.calls.clear();
  }
  const WebViewSpec& view() { return platform.webviews.at(kContentView); }

  FakePlatform platform;
  App app;
  bool started = false;
};

}  // namespace brisquel::testing
