// The preferences window's spelling group through the whole client: what it
// lists and ticks, what a switch does at once, what is kept and what holds
// at the next start.
#include "core/app/spelling_preference.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app/preferences.h"
#include "core/app/preferences_window.h"
#include "preferences_client.h"

namespace brisquel {
namespace {

using testing::PreferencesClient;
using testing::ScratchDir;
using Names = std::vector<std::string>;

const Names kInstalled = {"fr_FR", "en_US", "de_DE"};

std::string row(const std::string& tag) { return std::string(kRowSpellingPrefix) + tag; }

// The spelling rows as (title, ticked), in the window's order.
std::vector<std::pair<std::string, bool>> spelling_rows(const PreferencesClient& client) {
  std::vector<std::pair<std::string, bool>> rows;
  for (const auto& r : client.platform.preferences->groups.back().rows) {
    rows.emplace_back(r.title, r.value != 0);
  }
  return rows;
}

Names engine_languages(const PreferencesClient& client) {
  // Told once the page has started; nothing when there is nothing to check.
  const auto& changes = client.platform.spelling_changes;
  return changes.empty() ? Names{} : changes.front();
}

std::optional<Names> saved(const PreferencesClient& client, const ScratchDir& home) {
  return parse_preferences(testing::read_bytes(client.file(home)))->spelling_languages;
}

TEST(SpellingPreference, UntilChosenTheEnvironmentsDictionariesAreTicked) {
  ScratchDir home;
  std::int64_t now = testing::kTuesdayTwoPm;
  PreferencesClient client(home, &now, {"brisquel", "--preferences"}, "de", kInstalled);
  EXPECT_EQ(engine_languages(client), Names{"de_DE"});
  const PreferenceGroup& group = client.platform.preferences->groups.back();
  EXPECT_EQ(group.title, "Rechtschreibung");
  using Rows = std::vector<std::pair<std::string, bool>>;
  EXPECT_EQ(spelling_rows(client), (Rows{{"Deutsch (Deutschland)", true},
                                         {"Englisch (Vereinigte Staaten)", false},
                                         {"Französisch (Frankreich)", false}}));
  EXPECT_FALSE(std::filesystem::exists(client.file(home))) << "showing the choice writes nothing";

  // Without a dictionary there is nothing to choose, and no group.
  ScratchDir bare;
  PreferencesClient none(bare, &now, {"brisquel", "--preferences"}, "de", {});
  EXPECT_EQ(none.platform.preferences->groups.size(), 2u);
}

TEST(SpellingPreference, EachSwitchTakesEffectAndIsKeptAtOnce) {
  ScratchDir home;
  std::int64_t now = testing::kTuesdayTwoPm;
  {
    PreferencesClient client(home, &now, {"brisquel", "--preferences"}, "en", kInstalled);
    EXPECT_EQ(engine_languages(client), Names{"en_US"});
    client.platform.preferences->on_change(row("de_DE"), 1);
    // In the window's order, as the engine gets it and the file keeps it.
    EXPECT_EQ(client.platform.spelling_changes.back(), (Names{"en_US", "de_DE"}));
    EXPECT_EQ(saved(client, home), (Names{"en_US", "de_DE"}));
    EXPECT_EQ(client.platform.preference_row(row("de_DE"))->value, 1u) << "the window follows";

    // Every language off: no spell checking, and that is the choice kept.
    client.platform.preferences->on_change(row("en_US"), 0);
    client.platform.preferences->on_change(row("de_DE"), 0);
    EXPECT_EQ(client.platform.spelling_changes.back(), Names{});
    EXPECT_EQ(saved(client, home), Names{});

    client.platform.preferences->on_change(row("fr_FR"), 1);
    client.platform.preferences->on_change(row("de_DE"), 1);
    // A row for no installed dictionary changes nothing.
    client.platform.preferences->on_change(row("it_IT"), 1);
    EXPECT_EQ(client.platform.spelling_changes.back(), (Names{"fr_FR", "de_DE"}));
  }
  PreferencesClient again(home, &now, {"brisquel", "--preferences"}, "en", kInstalled);
  EXPECT_EQ(engine_languages(again), (Names{"fr_FR", "de_DE"}));
  EXPECT_EQ(again.platform.preference_row(row("de_DE"))->value, 1u);
  EXPECT_EQ(again.platform.preference_row(row("en_US"))->value, 0u);

  // Nothing chosen holds too: the engine starts without spell checking.
  again.platform.preferences->on_change(row("de_DE"), 0);
  again.platform.preferences->on_change(row("fr_FR"), 0);
  PreferencesClient off(home, &now, {"brisquel"}, "en", kInstalled);
  EXPECT_EQ(engine_languages(off), Names{});
}

TEST(SpellingPreference, ADictionaryNoLongerInstalledIsLeftOut) {
  struct Case {
    const char* file;
    Names in_force;
  } cases[] = {
      {R"({"spelling_languages": ["it_IT", "fr_FR"]})", {"fr_FR"}},
      {R"({"spelling_languages": ["it_IT"]})", {"en_US"}},     // none left: the environment's
      {R"({"spelling_languages": ["it_IT", 5]})", {"en_US"}},  // not ours: the defaults
  };
  for (const Case& c : cases) {
    ScratchDir home;
    std::int64_t now = testing::kTuesdayTwoPm;
    const auto path = home.path() / "app.brisquel.desktop" / "preferences.json";
    testing::write_bytes(path, c.file);
    PreferencesClient client(home, &now, {"brisquel", "--preferences"}, "en", kInstalled);
    EXPECT_EQ(engine_languages(client), c.in_force) << c.file;
    for (const auto& tag : kInstalled) {
      const bool ticked = std::find(c.in_force.begin(), c.in_force.end(), tag) != c.in_force.end();
      EXPECT_EQ(client.platform.preference_row(row(tag))->value, ticked ? 1u : 0u) << c.file;
    }
    EXPECT_EQ(testing::read_bytes(path), c.file) << "the file waits for the user's change";
    client.platform.preferences->on_change(row("de_DE"), 1);
    Names expected = c.in_force;
    expected.push_back("de_DE");
    EXPECT_EQ(saved(client, home), expected) << c.file;
  }
}

TEST(SpellingPreference, AChangeTheEngineRefusesIsNeitherShownNorKept) {
  ScratchDir home;
  std::int64_t now = testing::kTuesdayTwoPm;
  PreferencesClient client(home, &now, {"brisquel", "--preferences"}, "en", kInstalled);
  client.platform.fail_spelling = true;
  client.platform.preferences->on_change(row("de_DE"), 1);
  EXPECT_EQ(client.platform.preference_row(row("de_DE"))->value, 0u);
  EXPECT_EQ(saved(client, home), std::nullopt);
}

}  // namespace
}  // namespace brisquel
