// The texts of the find bar, in the six languages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/texts/texts.h"

namespace brisquel {

struct FindTexts {
  std::string_view placeholder;  // the empty entry's hint
  std::string_view previous;     // the buttons' tooltips
  std::string_view next;
  std::string_view close;
  std::string_view position;  // {current} of {count}
  std::string_view no_matches;
};

const FindTexts& find_texts_for(Language language);
const FindTexts& find_texts(const Environment& env);

// "3 of 12": the current match among those counted; `more` when the
// engine stopped counting at `count`.
std::string match_position(const FindTexts& texts, std::uint32_t current, std::uint32_t count,
                           bool more);

}  // namespace brisquel
