// The spelling group; see spelling_preference.h.
#include "core/app/spelling_preference.h"

#include <algorithm>

#include "core/app/app.h"
#include "core/base/report.h"
#include "core/texts/preferences_texts.h"

namespace brisquel {
namespace {

// Builds a switch row for each dictionary on offer and carries a flipped switch through to the
// engine and the stored preferences. Both directions work from one list, worked out on first use
// with the language picked at that moment and then kept in app.preferences, so rows and checks
// agree on order and tags. The reference returned points into that cache and holds only while the
// cache is left in place.
const std::vector<ShownDictionary>& shown(App& app) {
  PreferencesState& state = app.preferences;
  if (!state.shown_dictionaries) {
    state.shown_dictionaries = shown_dictionaries(state.dictionaries, pick_language(app.env));
  }
  return *state.shown_dictionaries;
}

bool in_force(const App& app, const std::string& tag) {
  const auto& spelling = app.preferences.spelling;
  return std::find(spelling.begin(), spelling.end(), tag) != spelling.end();
}

}  // namespace

std::optional<PreferenceGroup> spelling_group(App& app) {
  if (shown(app).empty()) return std::nullopt;
  PreferenceGroup group{std::string(preferences_texts(app.env).spelling_group), {}};
  for (const auto& dictionary : shown(app)) {
    PreferenceRow row;
    row.kind = PreferenceRow::Kind::Switch;
    row.id = std::string(kRowSpellingPrefix) + dictionary.tag;
    row.title = dictionary.name;
    row.value = in_force(app, dictionary.tag) ? 1 : 0;
    group.rows.push_back(std::move(row));
  }
  return group;
}

bool is_spelling_row(const std::string& row_id) { return row_id.starts_with(kRowSpellingPrefix); }

void turn_spelling_language(App& app, const std::string& row_id, bool on) {
  // The id must carry the prefix, as is_spelling_row checks: "spelling:de_DE" gives "de_DE", while
  // an id shorter than the prefix would make substr throw.
  const std::string tag = row_id.substr(kRowSpellingPrefix.size());
  const auto& rows = shown(app);
  if (std::none_of(rows.begin(), rows.end(),
                   [&](const ShownDictionary& d) { return d.tag == tag; })) {
    report::debug("no spelling dictionary " + tag);
    return;
  }
  // The new set in the window's order, which is also how it is saved.
  std::vector<std::string> languages;
  for (const auto& dictionary : rows) {
    // With de_DE and en_GB shown in that order and en_GB in force, turning de_DE on gives {de_DE,
    // en_GB}. A tag in force but not shown drops out here.
    const bool wanted = dictionary.tag == tag ? on : in_force(app, dictionary.tag);
    if (wanted) languages.push_back(dictionary.tag);
  }
  PreferencesState& state = app.preferences;
  // Kept only once in force, so the window and the file never say more
  // than the engine does.
  if (languages != state.spelling) {
    if (auto set = app.platform.set_spelling_languages(languages); !set) {
      report::warning("cannot change the spelling languages: " + set.reason());
      return;
    }
  }
  // Copied before the move on the next line empties the local list. This also runs when the engine
  // already had the set, so the stored choice matches it.
  state.values.spelling_languages = languages;
  state.spelling = std::move(languages);
}

}  // namespace brisquel
