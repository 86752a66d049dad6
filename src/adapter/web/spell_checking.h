// Spell checking in the languages the user reads, with the dictionaries
// Enchant has installed.
#pragma once

#include <webkit2/webkit2.h>

namespace brisquel::adapter {

// Turns spell checking on for the context's views in the user's languages,
// or off when no dictionary fits.
void enable_spell_checking(WebKitWebContext* context);

}  // namespace brisquel::adapter
