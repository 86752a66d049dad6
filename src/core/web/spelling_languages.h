// Which spelling dictionaries to check typing with: the languages the user
// reads, in the client's order of the locale variables, matched against the
// dictionaries the spell checker has installed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/base/files.h"

namespace brisquel {

// Every locale the user names, in order and without repeats: LANGUAGE's
// colon-separated pieces, then LC_ALL, LC_MESSAGES and LANG. Encoding and
// modifier are dropped and "-" becomes "_" (de_DE.UTF-8@euro gives de_DE);
// empty pieces, C and POSIX name no language and are left out. Values that
// are not UTF-8 count as unset.
std::vector<std::string> user_locales(const Environment& env);

// The installed dictionary for each locale, in the locales' order without
// repeats: the exact language and region ("en_GB"), else the language's
// usual region ("de" gives de_DE, "en" gives en_US), else a dictionary of the
// language alone, else the first other region of the language. When no
// locale finds one, English if installed; else nothing, which turns spell
// checking off. Names are compared ignoring case and "-" against "_", and
// answered as installed.
std::vector<std::string> choose_dictionaries(const std::vector<std::string>& locales,
                                             const std::vector<std::string>& installed);

// Both in one: the dictionaries for the process's locale variables.
std::vector<std::string> spelling_languages(const Environment& env,
                                            const std::vector<std::string>& installed);

// The dictionaries in force: the user's own choice from the preferences
// window when there is one, else those for the locale variables. Chosen
// dictionaries no longer installed are left out, with a warning; when that
// leaves none of a non-empty choice, the locale variables decide again. An
// empty choice is the user's unticking of every language: no spell checking.
std::vector<std::string> spelling_languages(const std::optional<std::vector<std::string>>& chosen,
                                            const Environment& env,
                                            const std::vector<std::string>& installed);

// The installed dictionary a name stands for, spelt as installed; nothing
// when none is ("de-de" finds de_DE: see choose_dictionaries).
std::optional<std::string> installed_dictionary(const std::string& name,
                                                const std::vector<std::string>& installed);

}  // namespace brisquel
