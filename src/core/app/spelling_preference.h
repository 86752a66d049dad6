// The preferences window's spelling group: a switch per installed
// dictionary, on for those in force, and what turning one does: the engine
// checks in the new set at once and preferences.json keeps it. Turning the
// last one off turns spell checking off, and that choice is kept too.
#pragma once

#include <optional>
#include <string>

#include "core/app/platform.h"

namespace brisquel {

struct App;

// The rows' ids: the prefix, then the dictionary's tag ("spelling:de_DE").
inline constexpr std::string_view kRowSpellingPrefix = "spelling:";

// Nothing when no dictionary is installed: there is nothing to choose.
std::optional<PreferenceGroup> spelling_group(App& app);

// Whether the row is one of the group's.
bool is_spelling_row(const std::string& row_id);

// Turns a dictionary on or off: the engine is told and the choice stored in
// the preferences (the caller saves them). Nothing for a dictionary not
// installed.
void turn_spelling_language(App& app, const std::string& row_id, bool on);

}  // namespace brisquel
