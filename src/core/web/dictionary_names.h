// The installed spelling dictionaries as the preferences window lists them:
// each by its language and region named in the user's language ("Deutsch
// (Deutschland)" for de_DE to a German reader), from ICU's locale data, in
// that language's alphabetical order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/texts/texts.h"

namespace brisquel {

struct ShownDictionary {
  std::string tag;   // as the spell checker lists it: "de_DE"
  std::string name;  // "German (Germany)"
  bool operator==(const ShownDictionary&) const = default;
};

// The language and its region, if any, in `in`'s words, capitalised as a
// list entry. A code the data does not know is shown as the code itself.
std::string dictionary_name(std::string_view tag, Language in);

// Every installed dictionary once, sorted by its name as `in` sorts words
// (then by tag, for two with one name).
std::vector<ShownDictionary> shown_dictionaries(const std::vector<std::string>& installed,
                                                Language in);

}  // namespace brisquel
