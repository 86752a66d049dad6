#include "core/texts/texts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/base/utf8.h"

namespace brisquel {
namespace {

Environment locale_environment(std::map<std::string, std::string> variables) {
  return Environment{[variables](const std::string& name) -> std::optional<std::string> {
                       auto found = variables.find(name);
                       if (found == variables.end()) return std::nullopt;
                       return found->second;
                     },
                     [] { return std::optional<std::string>(); }};
}

struct LocaleCase {
  std::map<std::string, std::string> variables;
  Language expected;
};

TEST(Language, FollowsTheFirstLocaleTag) {
  using L = Language;
  const std::vector<LocaleCase> cases = {
      {{}, L::English},
      {{{"LANGUAGE", "fr:de"}, {"LANG", "de_DE.UTF-8"}}, L::French},
      {{{"LC_MESSAGES", "C.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, L::English},
      {{{"LANGUAGE", ""}, {"LANG", "it_IT.UTF-8"}}, L::Italian},
      {{{"LANGUAGE", ":de"}, {"LANG", "de_DE.UTF-8"}}, L::English},
      {{{"LANGUAGE", "de:"}}, L::German},
      {{{"LANGUAGE", "::"}, {"LC_ALL", "fr_FR"}}, L::English},
      {{{"LANG", "TR_tr"}}, L::Turkish},
      {{{"LANG", "deu"}}, L::German},
      {{{"LANG", "es-419"}}, L::Spanish},
      {{{"LANG", "pt_BR.UTF-8"}}, L::English},
      {{{"LANG", "C.UTF-8"}}, L::English},
      {{{"LANG", "C"}}, L::English},
      {{{"LANG", "POSIX"}}, L::English},
      {{{"LANG", "d"}}, L::English},
      // Order among the single-value variables; each is taken whole, not split.
      {{{"LC_ALL", "es_ES.ISO-8859-15"}, {"LC_MESSAGES", "de_DE"}, {"LANG", "fr_FR"}}, L::Spanish},
      {{{"LC_MESSAGES", "it_IT"}, {"LANG", "fr_FR"}}, L::Italian},
      {{{"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", "tr_TR.UTF-8"}}, L::Turkish},
      {{{"LC_ALL", ":de"}, {"LANG", "fr_FR"}}, L::English},
      {{{"LC_ALL", "fr:de"}}, L::French},
      // Not UTF-8: skipped as if unset, the next variable decides.
      {{{"LC_ALL", "de_DE\xff"}, {"LC_MESSAGES", "tr_TR"}, {"LANG", "fr_FR"}}, L::Turkish},
      {{{"LC_ALL", "\xC0\xAF"}, {"LANG", "it_IT"}}, L::Italian},
      {{{"LANGUAGE", "fr\xff"}, {"LANG", "es_ES"}}, L::Spanish},
      // Encoding and modifier go before the first two letters are looked at.
      {{{"LANG", ".UTF-8"}}, L::English},
      {{{"LANG", "@euro"}, {"LANGUAGE", "@de"}}, L::English},
      {{{"LANG", "fr@euro"}}, L::French},
      {{{"LC_ALL", "fr_FR@euro"}}, L::French},
      // A first character beyond ASCII chooses English, even when it
      // lower-cases to a Latin letter (KELVIN SIGN to "k", "İ" to "i"+dot).
      {{{"LANG", "\xC4\xB0T_it"}}, L::English},  // "İT"
      {{{"LANG", "\xC3\xA9s_ES"}}, L::English},  // "és"
      {{{"LANG", "d\xC3\xA9"}}, L::English},     // "dé"
      {{{"LANG",
         "\xE2\x84\xAA"
         "de"}},
       L::English},  // KELVIN SIGN
      {{{"LANGUAGE", "Fr_CA"}}, L::French},
      {{{"LANGUAGE", "IT"}}, L::Italian},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& [name, value] : c.variables) shown += name + "=" + value + " ";
    EXPECT_EQ(pick_language(locale_environment(c.variables)), c.expected) << shown;
  }
}

TEST(Language, UiStringsReadsTheProcessEnvironmentEachTime) {
  const char* names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
  std::map<std::string, std::optional<std::string>> saved;
  for (const char* name : names) {
    const char* value = std::getenv(name);
    saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
    ::unsetenv(name);
  }
  ::setenv("LANG", "de_DE.UTF-8", 1);
  EXPECT_EQ(&ui_strings(), &strings_for(Language::German));
  ::setenv("LANGUAGE", "tr", 1);
  EXPECT_EQ(&ui_strings(), &strings_for(Language::Turkish));
  ::unsetenv("LANGUAGE");
  ::unsetenv("LANG");
  EXPECT_EQ(&ui_strings(), &strings_for(Language::English));
  for (const auto& [name, value] : saved) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
}

std::vector<std::string_view> fields_of(const UiStrings& s) {
  return {s.tray_open,    s.tray_keep_running,
          s.tray_quit,    s.tray_unread,
          s.tray_update,  s.update_available,
          s.home,         s.back,
          s.forward,      s.reload,
          s.minimize,     s.maximize,
          s.restore,      s.close,
          s.update,       s.updating,
          s.update_failed};
}

const Language kAll[] = {Language::English, Language::German,  Language::French,
                         Language::Spanish, Language::Italian, Language::Turkish};

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

TEST(Texts, EveryRecordIsCompleteWithItsPlaceholders) {
  const std::string_view kApostropheLookalikes[] = {"'", "\xE2\x80\x98", "\xCA\xBC"};
  for (Language language : kAll) {
    const UiStrings& s = strings_for(language);
    SCOPED_TRACE(s.tray_quit);
    const auto fields = fields_of(s);
    for (std::size_t i = 0; i < fields.size(); ++i) {
      EXPECT_FALSE(fields[i].empty()) << i;
      EXPECT_TRUE(utf8::is_valid(fields[i])) << i;
      EXPECT_FALSE(contains(fields[i], "...")) << i;
      EXPECT_FALSE(contains(fields[i], "\xC2\xA0")) << i;  // no-break space
      for (auto lookalike : kApostropheLookalikes) EXPECT_FALSE(contains(fields[i], lookalike));
      // Only the templates carry a brace.
      const bool is_template = i == 3 || i == 4 || i == 5 || i == 14;
      EXPECT_EQ(contains(fields[i], "{"), is_template) << i;
    }
    EXPECT_TRUE(contains(s.tray_unread, "{n}"));
    EXPECT_TRUE(contains(s.tray_update, "{version}"));
    EXPECT_TRUE(contains(s.update_available, "{version}"));
    EXPECT_EQ(s.update, s.tray_update);
    // An ordinary space, then the horizontal ellipsis, at the very end.
    EXPECT_TRUE(s.updating.ends_with(" \xE2\x80\xA6"));
    EXPECT_TRUE(contains(s.tray_open, "brisquel"));
    EXPECT_FALSE(contains(s.tray_open, "Brisquel"));
  }
}

TEST(Texts, HoldTheExactCharacters) {
  const UiStrings& en = strings_for(Language::English);
  EXPECT_EQ(en.tray_unread, "brisquel: {n} unread");
  EXPECT_EQ(en.updating, "Downloading the update \xE2\x80\xA6");
  EXPECT_EQ(en.update_available,
            "Version {version} is available. You can download it from the menu of the tray "
            "icon.");

  const UiStrings& fr = strings_for(Language::French);
  EXPECT_EQ(fr.tray_unread, "brisquel : {n} non lus");
  EXPECT_TRUE(contains(fr.update_available, "de l\xE2\x80\x99ic\xC3\xB4ne"));
  EXPECT_EQ(fr.update_failed,
            "\xC3\x89"
            "chec de la mise \xC3\xA0 jour");

  const UiStrings& it = strings_for(Language::Italian);
  EXPECT_EQ(it.updating,
            "Download dell\xE2\x80\x99"
            "aggiornamento \xE2\x80\xA6");
  EXPECT_TRUE(contains(it.update_available,
                       "dell\xE2\x80\x99icona nell\xE2\x80\x99"
                       "area"));

  const UiStrings& tr = strings_for(Language::Turkish);
  EXPECT_EQ(tr.tray_open, "brisquel\xE2\x80\x99yu a\xC3\xA7");
  EXPECT_EQ(tr.forward, "\xC4\xB0leri");
  EXPECT_EQ(fill_template(tr.tray_update, "{version}", "1.3.0"),
            "1.3.0 s\xC3\xBCr\xC3\xBCm\xC3\xBCne g\xC3\xBCncelle");

  const UiStrings& de = strings_for(Language::German);
  EXPECT_EQ(de.tray_keep_running,
            "Nach dem Schlie\xC3\x9F"
            "en weiterlaufen");
  EXPECT_EQ(strings_for(Language::Spanish).back, "Atr\xC3\xA1s");

  EXPECT_EQ(fill_template(en.tray_unread, "{n}", "3"), "brisquel: 3 unread");
}

TEST(Texts, FillTemplateReplacesEveryOccurrenceOnce) {
  EXPECT_EQ(fill_template("{n} and {n}{n}", "{n}", "7"), "7 and 77");
  EXPECT_EQ(fill_template("no placeholder", "{n}", "7"), "no placeholder");
  EXPECT_EQ(fill_template("", "{n}", "7"), "");
  EXPECT_EQ(fill_template("{n}", "{n}", ""), "");
  // The value is inserted as it is, never expanded again.
  EXPECT_EQ(fill_template("a {n} b {n}", "{n}", "{n}{n}"), "a {n}{n} b {n}{n}");
  EXPECT_EQ(fill_template("{{n}}", "{n}", "x"), "{x}");
  // Left to right without overlap.
  EXPECT_EQ(fill_template("aaa", "aa", "b"), "ba");
  // Other brace sequences mean nothing.
  EXPECT_EQ(fill_template("{version} {n} {}", "{version}", "2.0.0"), "2.0.0 {n} {}");
}

}  // namespace
}  // namespace brisquel
