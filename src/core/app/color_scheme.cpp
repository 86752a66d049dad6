// The settings portal's colour scheme turned into GTK's dark preference; see
// color_scheme.h.
#include "core/app/color_scheme.h"

namespace brisquel {

bool is_color_scheme_setting(std::string_view name_space, std::string_view key) {
  return name_space == kAppearanceNamespace && key == kColorSchemeKey;
}

std::optional<DarkPreference> dark_preference(const PortalValue& value) {
  if (value.variant_depth < 0 || value.variant_depth > 2 || !value.uint32) return std::nullopt;
  switch (*value.uint32) {
    case 1:
      return DarkPreference::Dark;
    case 2:
      return DarkPreference::Light;
    default:
      return DarkPreference::Default;
  }
}

}  // namespace brisquel
