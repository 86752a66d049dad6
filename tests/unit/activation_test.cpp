// The launcher's activation token and the startup id's timestamp.
#include "core/app/activation.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "fake_environment.h"

namespace brisquel {
namespace {

using testing::environment;

// The Wayland token wins when both variables are set. An empty value counts as unset, so an empty
// XDG_ACTIVATION_TOKEN still lets the startup id through, and two empty values give no token at
// all.
TEST(LaunchActivationToken, PrefersTheWaylandTokenAndSkipsEmptyValues) {
  struct Case {
    std::map<std::string, std::string> env;
    std::optional<std::string> token;
  } cases[] = {
      {{}, std::nullopt},
      {{{"XDG_ACTIVATION_TOKEN", "wl-1"}, {"DESKTOP_STARTUP_ID", "x-1_TIME5"}}, "wl-1"},
      {{{"DESKTOP_STARTUP_ID", "x-1_TIME5"}}, "x-1_TIME5"},
      {{{"XDG_ACTIVATION_TOKEN", ""}, {"DESKTOP_STARTUP_ID", "x-1_TIME5"}}, "x-1_TIME5"},
      {{{"XDG_ACTIVATION_TOKEN", ""}, {"DESKTOP_STARTUP_ID", ""}}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(launch_activation_token(environment(c.env)), c.token)
        << (c.token ? *c.token : "(none)");
  }
}

// The digits must follow the last marker and run to the end of the string: "a_TIME1_TIME42" gives
// 42, while "12x", "+12" and " 12" give nothing. The value must fit 32 bits, so 4294967295 is read
// and 4294967296 is refused instead of wrapping round to 0. The marker is matched with its case.
TEST(StartupIdTimestamp, ReadsTheDigitsAfterTheLastTimeMarker) {
  struct Case {
    const char* id;
    std::optional<std::uint32_t> time;
  } cases[] = {
      {"xfce4-panel-1234-host-brisquel-0_TIME5731203", 5731203u},
      {"a_TIME1_TIME42", 42u},
      {"_TIME0", 0u},
      {"launcher_TIME4294967295", 4294967295u},
      {"launcher_TIME4294967296", std::nullopt},  // beyond an X timestamp
      {"launcher_TIME", std::nullopt},
      {"launcher_TIME12x", std::nullopt},
      {"launcher_TIME+12", std::nullopt},
      {"launcher_TIME 12", std::nullopt},
      {"launcher_time12", std::nullopt},
      {"5e6a0d3c-wayland-token", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(startup_id_timestamp(c.id), c.time) << c.id;
}

}  // namespace
}  // namespace brisquel
