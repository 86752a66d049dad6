// The desktop's colour preference as the settings portal reports it
// (org.freedesktop.appearance color-scheme), turned into what the client asks
// of GTK's gtk-application-prefer-dark-theme. The adapter does the D-Bus part.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace brisquel {

inline constexpr std::string_view kAppearanceNamespace = "org.freedesktop.appearance";
inline constexpr std::string_view kColorSchemeKey = "color-scheme";

// Whether a setting (from ReadOne, Read or SettingChanged) is the colour scheme.
bool is_color_scheme_setting(std::string_view name_space, std::string_view key);

// The value as the adapter found it: how many variants were wrapped around
// it (ReadOne and SettingChanged give one, the older Read two) and the inner
// value when it is a uint32.
struct PortalValue {
  int variant_depth = 0;
  std::optional<std::uint32_t> uint32;
};

enum class DarkPreference {
  Dark,     // prefer-dark on
  Light,    // prefer-dark off
  Default,  // the value GTK had before the client touched it
};

// 1 prefers dark, 2 prefers light, 0 (no preference) and values the portal
// may add later give GTK's own default. A value that is not a uint32 or is
// wrapped more than twice is no reading: nothing, and nothing changes.
std::optional<DarkPreference> dark_preference(const PortalValue& value);

}  // namespace brisquel
