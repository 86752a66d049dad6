// Spell checking in the languages the user reads, with the dictionaries
// Enchant has installed.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace brisquel::adapter {

// The dictionaries Enchant has installed, as language tags.
std::vector<std::string> installed_dictionaries();

// Turns spell checking on for the context's views in these languages, or
// off when there are none.
void enable_spell_checking(WebKitWebContext* context, const std::vector<std::string>& languages);

}  // namespace brisquel::adapter
