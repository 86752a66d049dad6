/*
 * Checks how the interface language is picked and what the texts in each language must look like.
 * The first part feeds locale variables to the language choice and confirms that each family of
 * texts follows it. The second part turns each family into a uniform list of named fields, so one
 * loop can apply the same rules to them all. The last tests fix exact wording, where general rules
 * would miss a wrong character, and the behaviour of template filling.
 */
#include "core/texts/texts.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/base/utf8.h"
#include "core/texts/calls_and_downloads_texts.h"
#include "core/texts/offline_texts.h"
#include "core/texts/preferences_texts.h"
#include "core/texts/sandbox_texts.h"
#include "fake_environment.h"
#include "text_contains.h"

namespace brisquel {
namespace {

Environment locale_environment(std::map<std::string, std::string> variables) {
  return testing::environment_of(std::move(variables));
}

// The spelling tests have a struct of the same name with other members; the anonymous namespaces
// keep the two apart when both are linked into one program.
struct LocaleCase {
  std::map<std::string, std::string> variables;
  Language expected;
};

// Only one value decides, the first that is set, not empty and valid UTF-8, in the order LANGUAGE,
// LC_ALL, LC_MESSAGES, LANG. LANGUAGE is a list of which just the first entry counts, so ":de"
// gives English even with a German LANG. The first two letters are then compared without regard to
// case: "deu" is German here, while the spelling tests treat it as another language. A language
// without texts, such as pt_BR, gives English and does not pass the decision on.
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
    // The map iterates in order of variable names, not in the order the lookup consults them, so
    // the failure message shows the settings but not their precedence.
    for (const auto& [name, value] : c.variables) shown += name + "=" + value + " ";
    EXPECT_EQ(pick_language(locale_environment(c.variables)), c.expected) << shown;
  }
}

// Every family of texts follows the one language choice, taken from the
// environment it is given.
TEST(Language, EveryFamilyOfTextsFollowsTheSameChoice) {
  using L = Language;
  const std::vector<LocaleCase> cases = {
      {{}, L::English},
      {{{"LANG", "de_DE.UTF-8"}}, L::German},
      {{{"LANG", "it_IT.UTF-8"}}, L::Italian},
      {{{"LANGUAGE", "fr:de"}, {"LANG", "it_IT.UTF-8"}}, L::French},
      {{{"LANGUAGE", "tr:de"}}, L::Turkish},
      {{{"LC_ALL", "es_ES"}}, L::Spanish},
      {{{"LANGUAGE", "pt_BR"}, {"LANG", "de_DE.UTF-8"}}, L::English},
  };
  for (const auto& c : cases) {
    const Environment env = testing::environment_of(c.variables);
    std::string shown;
    for (const auto& [name, value] : c.variables) shown += name + "=" + value + " ";
    // Addresses are compared, not contents: the environment overload must return the very object
    // that the language overload returns. Two languages that happened to share a wording could
    // therefore not be confused, and a returned copy would not pass.
    EXPECT_EQ(&ui_strings(env), &strings_for(c.expected)) << shown;
    EXPECT_EQ(&offline_texts(env), &offline_texts_for(c.expected)) << shown;
    EXPECT_EQ(&calls_and_downloads_texts(env), &calls_and_downloads_texts(c.expected)) << shown;
    EXPECT_EQ(&preferences_texts(env), &preferences_texts_for(c.expected)) << shown;
  }
}

// This list is written by hand, so a new member of UiStrings is not checked for no-break spaces
// until it is added here, and not checked by the rules for all families until it is added to the
// "ui" entry as well.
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

// The loops over languages run through this array, so a language added to the enum is tested only
// once it is listed here too.
const Language kAll[] = {Language::English, Language::German,  Language::French,
                         Language::Spanish, Language::Italian, Language::Turkish};

using testing::contains;

// One text of a family, with the placeholders it must carry.
struct TextField {
  // The name appears only in failure messages; the checks work on the text and its placeholders.
  std::string name;
  // A view does not own its characters, so the texts it points to must outlive the list. They do
  // as long as the lookup functions return references to lasting objects, which the address
  // comparison above relies on as well.
  std::string_view text;
  std::vector<std::string_view> placeholders;
};

struct Family {
  const char* name;
  // Each family has its own struct type, and this function hides that: given a language, it
  // returns the fields as a plain list. The order must be the same for every language, because the
  // translations are compared with English by index.
  std::function<std::vector<TextField>(Language)> fields;
};

const Family kFamilies[] = {
    {"ui",
     [](Language language) {
       // Bound by reference, because the views returned below would point into a local copy that
       // ends with the lambda if the struct owned its strings.
       const UiStrings& s = strings_for(language);
       return std::vector<TextField>{{"tray_open", s.tray_open, {}},
                                     {"tray_keep_running", s.tray_keep_running, {}},
                                     {"tray_quit", s.tray_quit, {}},
                                     {"tray_unread", s.tray_unread, {"{n}"}},
                                     {"tray_update", s.tray_update, {"{version}"}},
                                     {"update_available", s.update_available, {"{version}"}},
                                     {"home", s.home, {}},
                                     {"back", s.back, {}},
                                     {"forward", s.forward, {}},
                                     {"reload", s.reload, {}},
                                     {"minimize", s.minimize, {}},
                                     {"maximize", s.maximize, {}},
                                     {"restore", s.restore, {}},
                                     {"close", s.close, {}},
                                     {"update", s.update, {"{version}"}},
                                     {"updating", s.updating, {}},
                                     {"update_failed", s.update_failed, {}}};
     }},
    {"offline",
     [](Language language) {
       const OfflineTexts& t = offline_texts_for(language);
       return std::vector<TextField>{{"heading", t.heading, {}},
                                     {"hint", t.hint, {}},
                                     {"reason", t.reason, {}},
                                     {"try_again", t.try_again, {}},
                                     {"certificate", t.certificate, {}}};
     }},
    {"sandbox",
     [](Language language) {
       const SandboxTexts& t = sandbox_texts_for(language);
       return std::vector<TextField>{{"title", t.title, {}},
                                     {"no_bubblewrap", t.no_bubblewrap, {}},
                                     {"namespaces_refused", t.namespaces_refused, {}},
                                     {"details", t.details, {}},
                                     {"close", t.close, {}}};
     }},
    {"calls and downloads",
     [](Language language) {
       // This family's lookup is overloaded on the language and on the environment under one name,
       // where the other families use a separate function ending in "_for" for the language.
       const CallsAndDownloadsTexts& t = calls_and_downloads_texts(language);
       return std::vector<TextField>{
           {"permission_title", t.permission_title, {}},
           {"asks_camera", t.asks_camera, {"{host}"}},
           {"asks_microphone", t.asks_microphone, {"{host}"}},
           {"asks_camera_and_microphone", t.asks_camera_and_microphone, {"{host}"}},
           {"asks_screen", t.asks_screen, {"{host}"}},
           {"allow", t.allow, {}},
           {"deny", t.deny, {}},
           {"download_finished", t.download_finished, {}},
           {"download_finished_body", t.download_finished_body, {"{file}", "{folder}"}},
           {"download_failed", t.download_failed, {}},
           {"download_failed_body", t.download_failed_body, {"{file}", "{reason}"}},
           {"download_cut_short", t.download_cut_short, {}}};
     }},
    {"preferences",
     [](Language language) {
       const PreferencesTexts& t = preferences_texts_for(language);
       return std::vector<TextField>{{"title", t.title, {}},
                                     {"startup_group", t.startup_group, {}},
                                     {"start_at_login", t.start_at_login, {}},
                                     {"start_at_login_detail", t.start_at_login_detail, {}},
                                     {"started_by_hand", t.started_by_hand, {"{path}"}},
                                     {"notifications_group", t.notifications_group, {}},
                                     {"shown", t.shown, {}},
                                     {"shown_sender_and_message", t.shown_sender_and_message, {}},
                                     {"shown_sender_only", t.shown_sender_only, {}},
                                     {"shown_nothing", t.shown_nothing, {}},
                                     {"new_message", t.new_message, {}},
                                     {"quiet_hours", t.quiet_hours, {}},
                                     {"quiet_detail", t.quiet_detail, {}},
                                     {"quiet_off", t.quiet_off, {}},
                                     {"quiet_one_hour", t.quiet_one_hour, {}},
                                     {"quiet_until_morning", t.quiet_until_morning, {}},
                                     {"quiet_until_turned_off", t.quiet_until_turned_off, {}},
                                     {"quiet_until_time", t.quiet_until_time, {"{time}"}},
                                     {"mute_while_quiet", t.mute_while_quiet, {}},
                                     {"spelling_group", t.spelling_group, {}}};
     }},
};

// What every text of every family must be in every language: present, clean
// UTF-8 without stray space, typographic apostrophes and ellipses, exactly
// its own placeholders, and a translation rather than a copy of English.
TEST(Texts, EveryLanguageHasEveryTextOfEveryFamily) {
  // The straight apostrophe and quotation mark, three separate dots, the left single quotation
  // mark U+2018 and the modifier apostrophe U+02BC. The last two are easily taken for the right
  // mark U+2019 that the texts use as an apostrophe, and are written as bytes so that they can be
  // told apart.
  const std::string_view kNotTypographic[] = {"'", "\"", "...", "\xE2\x80\x98", "\xCA\xBC"};
  for (const Family& family : kFamilies) {
    // English is the baseline for counting translations. It also goes through the loop itself, so
    // its texts meet the same rules.
    const auto english = family.fields(Language::English);
    for (Language language : kAll) {
      const auto fields = family.fields(language);
      // Must stop the test on a mismatch, since english[i] below is indexed by the position in the
      // other list.
      ASSERT_EQ(fields.size(), english.size());
      std::size_t translated = 0;
      for (std::size_t i = 0; i < fields.size(); ++i) {
        const TextField& field = fields[i];
        // The trace adds family, field and language to each failure in this round. The language
        // appears as its number in the enum.
        SCOPED_TRACE(std::string(family.name) + " " + field.name + " in language " +
                     std::to_string(static_cast<int>(language)));
        ASSERT_FALSE(field.text.empty());
        EXPECT_TRUE(utf8::is_valid(field.text));
        EXPECT_EQ(utf8::trim(field.text), field.text);
        for (auto mark : kNotTypographic) EXPECT_FALSE(contains(field.text, mark)) << mark;
        EXPECT_FALSE(contains(field.text, "Brisquel")) << "the product name is lower case";
        // Works on a copy from which each expected placeholder is taken out in turn. "brisquel:
        // {n} unread" loses "{n}" and has no brace left, so it passes. A placeholder that is
        // missing fails the contains check, and one that is misspelt or belongs to another text
        // leaves its braces behind for the check after the loop. A placeholder that occurs twice
        // passes, because filling replaces every occurrence.
        std::string rest(field.text);
        for (std::string_view placeholder : field.placeholders) {
          EXPECT_TRUE(contains(rest, placeholder)) << placeholder;
          rest = fill_template(rest, placeholder, "");
        }
        EXPECT_EQ(rest.find_first_of("{}"), std::string::npos) << field.text;
        // Equal texts are counted, not failed, because some words are rightly the same in two
        // languages.
        if (field.text != english[i].text) ++translated;
      }
      if (language != Language::English) {
        // More than half of the fields must differ from English. With the 17 of the "ui" family
        // that means at least 9, since 8 * 2 = 16 is not greater than 17; with the 5 of "offline"
        // it means at least 3.
        EXPECT_GT(translated * 2, fields.size()) << family.name << ": mostly a copy of English";
      }
    }
  }
}

TEST(Texts, UiStringsKeepTheirOwnForms) {
  for (Language language : kAll) {
    const UiStrings& s = strings_for(language);
    // The language's own word for quitting labels the failures, in place of a number.
    SCOPED_TRACE(s.tray_quit);
    for (std::string_view field : fields_of(s)) {
      EXPECT_FALSE(contains(field, "\xC2\xA0")) << field;  // no no-break space
    }
    // The window and the tray offer the update in the same words, so a change to one text has to
    // be made to the other in each language.
    EXPECT_EQ(s.update, s.tray_update);
    // An ordinary space, then the horizontal ellipsis, at the very end.
    EXPECT_TRUE(s.updating.ends_with(" \xE2\x80\xA6"));
    // The product name must stay in the tray entry in every language. Turkish attaches an ending
    // to it after an apostrophe, so this looks for the name inside the text, not for a separate
    // word.
    EXPECT_TRUE(contains(s.tray_open, "brisquel"));
  }
}

// Characters beyond ASCII are written as UTF-8 bytes, so the expected values depend neither on the
// encoding of the source nor on how an editor shows them.
TEST(Texts, HoldTheExactCharacters) {
  const UiStrings& en = strings_for(Language::English);
  EXPECT_EQ(en.tray_unread, "brisquel: {n} unread");
  EXPECT_EQ(en.updating, "Downloading the update \xE2\x80\xA6");
  EXPECT_EQ(en.update_available,
            "Version {version} is available. You can download it from the menu of the tray "
            "icon.");

  const UiStrings& fr = strings_for(Language::French);
  // French puts a space before the colon. It is an ordinary one, as the check against no-break
  // spaces demands.
  EXPECT_EQ(fr.tray_unread, "brisquel : {n} non lus");
  EXPECT_TRUE(contains(fr.update_available, "de l\xE2\x80\x99ic\xC3\xB4ne"));
  // The literal is split because a hex escape takes in every hex digit that follows it: without
  // the break, the "c" of "chec" would become part of \x89. The same holds for the other split
  // literals, where an "a" or "e" comes next. No split is needed before letters such as "i" or
  // "y".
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
  // The version comes first in the Turkish sentence, so code must fill the template and not append
  // the number to a fixed text.
  EXPECT_EQ(fill_template(tr.tray_update, "{version}", "1.3.0"),
            "1.3.0 s\xC3\xBCr\xC3\xBCm\xC3\xBCne g\xC3\xBCncelle");

  const UiStrings& de = strings_for(Language::German);
  EXPECT_EQ(de.tray_keep_running,
            "Nach dem Schlie\xC3\x9F"
            "en weiterlaufen");
  EXPECT_EQ(strings_for(Language::Spanish).back, "Atr\xC3\xA1s");

  EXPECT_EQ(fill_template(en.tray_unread, "{n}", "3"), "brisquel: 3 unread");
}

// The search goes on behind each inserted value, so a value that contains the placeholder itself
// cannot cause endless replacement. In "aaa" the first "aa" becomes "b", the search resumes at the
// third character, and the single "a" stays, which gives "ba". A text that is empty or lacks the
// placeholder comes back unchanged.
TEST(Texts, FillTemplateReplacesEveryOccurrenceOnce) {
  EXPECT_EQ(fill_template("{n} and {n}{n}", "{n}", "7"), "7 and 77");
  EXPECT_EQ(fill_template("no placeholder", "{n}", "7"), "no placeholder");
  EXPECT_EQ(fill_template("", "{n}", "7"), "");
  EXPECT_EQ(fill_template("{n}", "{n}", ""), "");
  // The value is inserted as it is, never expanded again.
  EXPECT_EQ(fill_template("a {n} b {n}", "{n}", "{n}{n}"), "a {n}{n} b {n}{n}");
  // Doubled braces are no escape: the match starts at the second brace, and the outer pair is left
  // around the value.
  EXPECT_EQ(fill_template("{{n}}", "{n}", "x"), "{x}");
  // Left to right without overlap.
  EXPECT_EQ(fill_template("aaa", "aa", "b"), "ba");
  // Other brace sequences mean nothing.
  EXPECT_EQ(fill_template("{version} {n} {}", "{version}", "2.0.0"), "2.0.0 {n} {}");
}

}  // namespace
}  // namespace brisquel
