// The reload after the content view's web process ended, decided by the
// logic on the application's clock and handed to the adapter as a pause.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "client_run.h"

namespace brisquel {
namespace {

using std::chrono::milliseconds;

TEST(CrashReload, ALoneCrashReloadsAtOnceAndARepeatedOneAfterAPause) {
  testing::ScratchConfig config;
  MonotonicTime now{};
  testing::ClientRun run(config, [&now] { return now; });
  ASSERT_TRUE(run.started);
  const auto& ended = run.view().on_web_process_ended;
  ASSERT_TRUE(ended);
  struct Step {
    milliseconds after;  // since the previous step
    WebProcessEnd end;
    std::optional<milliseconds> pause;
  };
  const Step steps[] = {
      {milliseconds{0}, WebProcessEnd::Crashed, milliseconds{0}},
      {milliseconds{1000}, WebProcessEnd::Crashed, CrashBackoff::kPause},
      {milliseconds{4999}, WebProcessEnd::ExceededMemory, CrashBackoff::kPause},
      // The client ended it: nothing reloads, and the back-off is untouched.
      {milliseconds{100}, WebProcessEnd::ByClient, std::nullopt},
      {milliseconds{5000}, WebProcessEnd::Crashed, milliseconds{0}},
      {milliseconds{60000}, WebProcessEnd::ExceededMemory, milliseconds{0}},
  };
  int n = 0;
  for (const Step& step : steps) {
    now += step.after;
    EXPECT_EQ(ended(step.end), step.pause) << "step " << n;
    ++n;
  }
}

}  // namespace
}  // namespace brisquel
