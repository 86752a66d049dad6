/*
 * Checks the path from locale variables to spelling dictionaries one stage at a time. The locale
 * variables first become an ordered list of names, that list is then matched against the installed
 * dictionaries, and a final step lets a choice made by the user override the environment's. The
 * first two stages have tables of their own, so a failure in the combined calls can be traced to
 * one of them.
 */
#include "core/web/spelling_languages.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "scratch_dir.h"

namespace brisquel {
namespace {

using testing::environment_of;
using Names = std::vector<std::string>;

struct LocaleCase {
  std::map<std::string, std::string> variables;
  Names locales;
};

// Every variable contributes here, not just the first one set: LANGUAGE "de:en" with LANG
// "en_US.UTF-8" gives de, en, en_US. Encoding and modifier are cut off, "es-419" becomes "es_419",
// and a repeated name keeps its first place.
TEST(SpellingLanguages, ReadsEveryLocaleInTheClientsOrder) {
  const std::vector<LocaleCase> cases = {
      {{}, {}},
      {{{"LANGUAGE", "de:en"}}, {"de", "en"}},
      {{{"LANGUAGE", "de:en"}, {"LANG", "en_US.UTF-8"}}, {"de", "en", "en_US"}},
      {{{"LANGUAGE", "fr_CA:fr::en"},
        {"LC_ALL", "de_AT.UTF-8@euro"},
        {"LC_MESSAGES", "it_IT"},
        {"LANG", "tr_TR.UTF-8"}},
       {"fr_CA", "fr", "en", "de_AT", "it_IT", "tr_TR"}},
      {{{"LANGUAGE", "de:de_DE:de"}, {"LANG", "de_DE.UTF-8"}}, {"de", "de_DE"}},
      {{{"LANGUAGE", ""}, {"LANG", "es-419"}}, {"es_419"}},
      {{{"LANG", "EN-gb"}}, {"en_GB"}},
      {{{"LC_ALL", "C.UTF-8"}, {"LC_MESSAGES", "POSIX"}, {"LANG", "C"}}, {}},
      {{{"LANGUAGE", ":"}, {"LANG", ".UTF-8"}}, {}},
      {{{"LC_ALL", "de_DE\xff"}, {"LANG", "it_IT"}}, {"it_IT"}},
      // LC_ALL and the others are single names, never lists.
      {{{"LC_ALL", "fr:de"}}, {"fr:de"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(user_locales(environment_of(c.variables)), c.locales);
  }
}

struct ChoiceCase {
  Names locales;
  Names installed;
  Names chosen;
};

// The result follows the order of the user's locales but uses the installed spelling, so tr_TR
// yields "tr-TR". An exact region wins; otherwise another region of the same language serves, as
// de_AT gets de_DE. Two locales served by one dictionary list it once.
TEST(SpellingLanguages, MatchesTheInstalledDictionaries) {
  const Names usual = {"de_DE", "en_US", "en_GB"};
  const std::vector<ChoiceCase> cases = {
      {{"de", "en"}, usual, {"de_DE", "en_US"}},
      {{"en_GB", "de_AT"}, usual, {"en_GB", "de_DE"}},
      {{"en_AU"}, usual, {"en_US"}},
      {{"de_CH"}, {"de_AT", "de_CH", "de_DE"}, {"de_CH"}},
      {{"de"}, {"de_CH", "de_AT"}, {"de_AT"}},  // any region, the same every run
      {{"de"}, {"de", "de_AT"}, {"de"}},
      {{"de_DE", "de"}, usual, {"de_DE"}},
      {{"fr", "de"}, usual, {"de_DE"}},
      {{"tr_TR"}, {"tr-TR", "en_US"}, {"tr-TR"}},
      {{"en_US"}, {"EN_us"}, {"EN_us"}},
      {{"deu"}, usual, {"en_US"}},  // three letters are another language, not German
      // Nothing for the user's languages: English if any.
      {{"fr"}, usual, {"en_US"}},
      {{"fr"}, {"en_GB", "de_DE"}, {"en_GB"}},
      {{}, usual, {"en_US"}},
      {{"fr"}, {"de_DE"}, {}},
      {{"de", "en"}, {}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose_dictionaries(c.locales, c.installed), c.chosen)
        << ::testing::PrintToString(c.locales) << " " << ::testing::PrintToString(c.installed);
  }
}

TEST(SpellingLanguages, FromTheEnvironment) {
  const Names installed = {"de_DE", "en_US", "en_GB"};
  EXPECT_EQ(spelling_languages(environment_of({{"LANGUAGE", "de:en"}}), installed),
            (Names{"de_DE", "en_US"}));
  EXPECT_EQ(spelling_languages(environment_of({{"LANG", "en_GB.UTF-8"}}), installed),
            (Names{"en_GB"}));
  EXPECT_EQ(spelling_languages(environment_of({{"LANGUAGE", "de:en"}}), {}), Names{});
}

// The user's own choice over the environment's, as far as it is still
// installed; a choice of nothing is kept as no spell checking.
TEST(SpellingLanguages, TheUsersChoiceWhileItIsInstalled) {
  const Names installed = {"de_DE", "en_US"};
  const auto env = environment_of({{"LANGUAGE", "en"}});
  // The optional separates two kinds of nothing: nullopt means no choice was made and gives en_US
  // from the environment, while an empty list is a choice and stays empty.
  struct Case {
    std::optional<Names> chosen;
    Names in_force;
  } cases[] = {
      {std::nullopt, {"en_US"}},
      {Names{"de_DE"}, {"de_DE"}},
      {Names{"de_DE", "en_US"}, {"de_DE", "en_US"}},
      {Names{"de-de", "DE_DE"}, {"de_DE"}},  // spelt as installed, once
      {Names{"fr_FR", "de_DE"}, {"de_DE"}},  // the stale one left out
      {Names{"fr_FR"}, {"en_US"}},           // nothing left: the environment's
      {Names{}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(spelling_languages(c.chosen, env, installed), c.in_force)
        << ::testing::PrintToString(c.chosen.value_or(Names{"(none)"}));
  }
}

}  // namespace
}  // namespace brisquel
