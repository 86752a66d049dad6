// The spelling dictionaries' names and order in the preferences window.
#include "core/web/dictionary_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brisquel {
namespace {

TEST(DictionaryNames, LanguageAndRegionInTheUsersLanguage) {
  struct Case {
    const char* tag;
    Language in;
    const char* name;
  } cases[] = {
      {"de_DE", Language::English, "German (Germany)"},
      {"de_DE", Language::German, "Deutsch (Deutschland)"},
      {"de_DE", Language::Turkish, "Almanca (Almanya)"},
      {"en-GB", Language::English, "English (United Kingdom)"},  // not "British English"
      {"en_US", Language::Italian, "Inglese (Stati Uniti)"},     // capitalised for the list
      {"es_ES", Language::French, "Espagnol (Espagne)"},
      {"de", Language::Spanish, "Alemán"},
      {"xx_YY", Language::German, "xx (YY)"},  // unknown to the data: the codes
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dictionary_name(c.tag, c.in), c.name) << c.tag;
  }
}

TEST(DictionaryNames, ListedOnceInTheLanguagesAlphabeticalOrder) {
  using Shown = std::vector<ShownDictionary>;
  EXPECT_EQ(shown_dictionaries({"en_US", "de_DE", "de_BE", "de_DE"}, Language::English),
            (Shown{{"en_US", "English (United States)"},
                   {"de_BE", "German (Belgium)"},
                   {"de_DE", "German (Germany)"}}));
  // Turkish puts İ before J, where the bytes would not.
  EXPECT_EQ(shown_dictionaries({"ja_JP", "es_ES"}, Language::Turkish),
            (Shown{{"es_ES", "İspanyolca (İspanya)"}, {"ja_JP", "Japonca (Japonya)"}}));
  EXPECT_EQ(shown_dictionaries({}, Language::English), Shown{});
}

}  // namespace
}  // namespace brisquel
