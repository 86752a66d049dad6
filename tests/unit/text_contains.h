// Whether a text holds a part, for checks on generated texts and pages.
#pragma once

#include <string_view>

namespace brisquel::testing {

inline bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

}  // namespace brisquel::testing
