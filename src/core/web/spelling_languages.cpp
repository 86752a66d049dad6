// Spelling dictionaries for the user's languages; see spelling_languages.h.
#include "core/web/spelling_languages.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "core/base/report.h"
#include "core/base/utf8.h"

namespace brisquel {
namespace {

// Unset, empty and non-UTF-8 values all come back as nullopt, so callers have a single case to
// skip.
std::optional<std::string> usable(const Environment& env, const char* name) {
  auto value = env.get(name);
  if (!value || value->empty() || !utf8::is_valid(*value)) return std::nullopt;
  return value;
}

// Changes ASCII letters only, whatever the C locale; the bytes of a multi-byte UTF-8 character
// pass through untouched.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// "de-de.UTF-8@euro" as "de_DE": the language in lower case, the rest of the
// name in upper case.
std::string normalize_locale(std::string_view name) {
  // Without a "." or "@" the search gives npos, and substr() then keeps the whole name.
  std::string tag(name.substr(0, name.find_first_of(".@")));
  bool in_language = true;
  for (char& c : tag) {
    if (c == '-' || c == '_') {
      c = '_';
      in_language = false;
    } else {
      // The first separator ends the language for good: "sr-latn-rs" becomes "sr_LATN_RS", and a
      // bare "C" becomes "c".
      c = in_language ? lower(c) : upper(c);
    }
  }
  return tag;
}

// Dictionary names compared as one spelling: lower case, "_" for "-".
std::string comparable(std::string_view name) {
  std::string key(name);
  for (char& c : key) c = c == '-' ? '_' : lower(c);
  return key;
}

// The tag has to use "_" already, as normalize_locale() leaves it, because the cut is made before
// comparable() replaces "-".
std::string language_of(std::string_view tag) { return comparable(tag.substr(0, tag.find('_'))); }

// The region most users of a language write in where it is not simply the
// language's own code in upper case.
std::string usual_region(const std::string& language) {
  if (language == "en") return "us";
  return language;
}

// Pairs each dictionary's comparable() key with its name as installed. Lookups match on the key
// and hand back the name, so callers get the checker's own spelling.
class Installed {
 public:
  explicit Installed(const std::vector<std::string>& names) {
    for (const auto& name : names) entries_.push_back({comparable(name), name});
    // Deterministic "first other region", whatever order the checker listed.
    std::sort(entries_.begin(), entries_.end());
  }

  std::optional<std::string> exact(const std::string& key) const {
    for (const auto& [k, name] : entries_) {
      if (k == key) return name;
    }
    return std::nullopt;
  }

  // With en_GB and en_US installed, "en_AU" misses on en_au and then finds en_US by the usual
  // region. With en_GB and en_ZA, the scan in sorted order gives en_GB.
  std::optional<std::string> for_locale(const std::string& locale) const {
    const std::string key = comparable(locale);
    const std::string language = language_of(locale);
    if (language.empty()) return std::nullopt;
    if (auto found = exact(key)) return found;
    if (auto found = exact(language + "_" + usual_region(language))) return found;
    if (auto found = exact(language)) return found;
    for (const auto& [k, name] : entries_) {
      // The length test comes first so that the index below stays inside the key. Requiring "_"
      // there keeps "fi" from matching "fil_PH".
      if (k.size() > language.size() && k.compare(0, language.size(), language) == 0 &&
          k[language.size()] == '_') {
        return name;
      }
    }
    return std::nullopt;
  }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

void append_once(std::vector<std::string>& list, std::string item) {
  if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(std::move(item));
}

}  // namespace

std::vector<std::string> user_locales(const Environment& env) {
  std::vector<std::string> locales;
  auto add = [&](std::string_view value) {
    std::string tag = normalize_locale(value);
    // normalize_locale() has lowered the language part and dropped the encoding, so "C.UTF-8"
    // arrives here as "c".
    if (tag.empty() || tag == "c" || tag == "posix") return;
    append_once(locales, std::move(tag));
  };
  if (auto language = usable(env, "LANGUAGE")) {
    std::string_view rest = *language;
    for (;;) {
      const auto colon = rest.find(':');
      // For "de::en" the middle piece is empty and add() drops it; the last piece has no colon,
      // and npos takes all that is left.
      add(rest.substr(0, colon));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (auto value = usable(env, name)) add(*value);
  }
  return locales;
}

std::vector<std::string> choose_dictionaries(const std::vector<std::string>& locales,
                                             const std::vector<std::string>& installed) {
  const Installed dictionaries(installed);
  std::vector<std::string> chosen;
  for (const auto& locale : locales) {
    // Two locales can lead to one dictionary: de_AT and de_DE both find de_DE when it is the only
    // German one installed, and it is listed once.
    if (auto found = dictionaries.for_locale(locale)) append_once(chosen, std::move(*found));
  }
  if (chosen.empty()) {
    // Goes through for_locale() so that any English region will do, such as en_GB alone.
    if (auto english = dictionaries.for_locale("en")) chosen.push_back(std::move(*english));
  }
  return chosen;
}

std::vector<std::string> spelling_languages(const Environment& env,
                                            const std::vector<std::string>& installed) {
  return choose_dictionaries(user_locales(env), installed);
}

// Matches the whole name without for_locale()'s fallbacks: "de" does not find de_DE here.
std::optional<std::string> installed_dictionary(const std::string& name,
                                                const std::vector<std::string>& installed) {
  return Installed(installed).exact(comparable(name));
}

std::vector<std::string> spelling_languages(const std::optional<std::vector<std::string>>& chosen,
                                            const Environment& env,
                                            const std::vector<std::string>& installed) {
  // nullopt means no choice was made, which differs from an empty list; the empty list falls
  // through to the end and is returned empty.
  if (!chosen) return spelling_languages(env, installed);
  std::vector<std::string> kept;
  for (const auto& name : *chosen) {
    if (auto found = installed_dictionary(name, installed)) {
      append_once(kept, std::move(*found));
    } else {
      report::warning("the spelling dictionary " + name + " is no longer installed");
    }
  }
  if (kept.empty() && !chosen->empty()) return spelling_languages(env, installed);
  return kept;
}

}  // namespace brisquel
