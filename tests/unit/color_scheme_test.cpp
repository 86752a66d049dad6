/*
 * Checks how a reading from the desktop portal becomes a dark or light preference, and which
 * portal setting counts. A reading pairs the number of wrappings around the value with the value
 * itself, if it was a uint32. Depths 0 to 2 give a preference, with unknown numbers falling back
 * to the default, while the other depths tried and a missing number give none.
 */
#include "core/app/color_scheme.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brisquel {
namespace {

struct SchemeCase {
  PortalValue value;
  std::optional<DarkPreference> preference;
  std::string what;
};

TEST(ColorScheme, FollowsThePortalsValue) {
  using P = DarkPreference;
  const std::vector<SchemeCase> cases = {
      {{1, 1}, P::Dark, "ReadOne: prefer dark"},
      {{1, 2}, P::Light, "ReadOne: prefer light"},
      {{1, 0}, P::Default, "no preference: GTK's own default"},
      {{2, 1}, P::Dark, "Read wraps the value twice"},
      {{2, 2}, P::Light, "Read, light"},
      {{2, 0}, P::Default, "Read, no preference"},
      {{0, 1}, P::Dark, "bare value"},
      {{1, 3}, P::Default, "a value the portal may add later"},
      {{1, 0xffffffffu}, P::Default, "largest value"},
      {{3, 1}, std::nullopt, "wrapped three times is no reading"},
      {{-1, 1}, std::nullopt, "nonsense depth"},
      {{1, std::nullopt}, std::nullopt, "not a uint32 (an int32 or a string)"},
  };
  for (const auto& c : cases) EXPECT_EQ(dark_preference(c.value), c.preference) << c.what;
}

// Namespace and key must both match exactly, letter case included.
TEST(ColorScheme, KnowsItsSetting) {
  EXPECT_TRUE(is_color_scheme_setting("org.freedesktop.appearance", "color-scheme"));
  EXPECT_FALSE(is_color_scheme_setting("org.freedesktop.appearance", "accent-color"));
  EXPECT_FALSE(is_color_scheme_setting("org.gnome.desktop.interface", "color-scheme"));
  EXPECT_FALSE(is_color_scheme_setting("org.freedesktop.appearance", "Color-Scheme"));
}

}  // namespace
}  // namespace brisquel
