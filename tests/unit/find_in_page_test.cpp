// Find in page over the fake platform: the bar opened by Ctrl+F the page left
// alone, its keys and buttons, the engine's outcomes and which match is
// current, and the bar's label.
#include "core/app/find_in_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client_run.h"
#include "modifier_keys.h"

namespace brisquel {
namespace {

using namespace testing::keys;

using Kind = FindResult::Kind;

struct FindRun : testing::ClientRun {
  using ClientRun::ClientRun;
  bool page_key(Key key, Modifiers m, KeyMoment moment = KeyMoment::PageLeftIt) {
    return view().on_key(KeyPress{key, m}, moment);
  }
  bool bar_key(Key key, Modifiers m = kNone) { return bar().on_key(KeyPress{key, m}); }
  const FindBarSpec& bar() { return *platform.find_bar; }
  std::string label() { return platform.find_bar_status.text; }
  // Ctrl+F on the page, the text typed, and the engine finding `count` matches.
  void find(const std::string& text, std::uint32_t count) {
    page_key(Key::F, kCtrl);
    bar().on_text(text);
    platform.find_outcome(Kind::Found);
    platform.find_outcome(Kind::Counted, count);
    platform.calls.clear();
  }
};

class FindInPageTest : public ::testing::Test {
 protected:
  testing::ScratchConfig config;
};

TEST_F(FindInPageTest, CtrlFThePageLeftAloneOpensTheBarAboveThePage) {
  FindRun run(config);
  // Seen before the page, Ctrl+F is the page's: a site with its own search
  // takes it, and then it never comes back unhandled.
  EXPECT_FALSE(run.page_key(Key::F, kCtrl, KeyMoment::BeforePage));
  EXPECT_FALSE(run.platform.find_bar_open);

  EXPECT_TRUE(run.page_key(Key::F, kCtrl));
  EXPECT_TRUE(run.platform.find_bar_open);
  EXPECT_EQ(run.bar().placeholder, "Find in page");
  EXPECT_EQ(run.platform.calls,
            (std::vector<std::string>{"show_find_bar main", "place_find_bar main 1200",
                                      "bounds content", "find_finish content"}));
  EXPECT_EQ(run.platform.bounds.at(kContentView), (Rect{0, 46, 1200, 820 - 46}));
  EXPECT_EQ(run.platform.find_bar_status, FindBarStatus{});

  // A resize keeps the page below the bar.
  run.platform.windows.at(kMainWindow).inner = Size{900, 700};
  run.platform.window_event(kMainWindow, WindowEventKind::Resized);
  EXPECT_EQ(run.platform.bounds.at(kContentView), (Rect{0, 46, 900, 700 - 46}));

  // Ctrl+F again only gives the entry the keyboard back.
  run.platform.calls.clear();
  EXPECT_TRUE(run.page_key(Key::F, kCtrl));
  EXPECT_TRUE(run.bar_key(Key::F, kCtrl));
  EXPECT_EQ(run.platform.calls,
            (std::vector<std::string>{"show_find_bar main", "show_find_bar main"}));
}

TEST_F(FindInPageTest, TypingSearchesAndKeysAndButtonsStepRoundTheMatches) {
  FindRun run(config);
  run.page_key(Key::F, kCtrl);
  run.platform.calls.clear();
  run.bar().on_text("word");
  EXPECT_EQ(run.platform.calls,
            (std::vector<std::string>{"find content first word", "count content word 1000"}));
  EXPECT_EQ(run.label(), "");  // nothing counted yet
  run.platform.find_outcome(Kind::Found);
  run.platform.find_outcome(Kind::Counted, 3);
  EXPECT_EQ(run.label(), "1 of 3");
  EXPECT_TRUE(run.platform.find_bar_status.can_step);

  struct Step {
    Key key;
    Modifiers modifiers;
    std::string call;
    std::string label;
  };
  const std::vector<Step> steps = {
      {Key::Enter, kNone, "find content next word", "2 of 3"},
      {Key::F3, kNone, "find content next word", "3 of 3"},
      {Key::Enter, kNone, "find content next word", "1 of 3"},    // wraps to the first
      {Key::F3, kShift, "find content previous word", "3 of 3"},  // and back to the last
      {Key::Enter, kShift, "find content previous word", "2 of 3"},
  };
  for (const Step& s : steps) {
    run.platform.calls.clear();
    EXPECT_TRUE(run.bar_key(s.key, s.modifiers));
    EXPECT_EQ(run.platform.calls, (std::vector<std::string>{s.call, "count content word 1000"}));
    EXPECT_EQ(run.label(), s.label) << s.call;
    // The engine's outcome of the step changes nothing more.
    run.platform.find_outcome(Kind::Found);
    run.platform.find_outcome(Kind::Counted, 3);
    EXPECT_EQ(run.label(), s.label) << s.call;
  }
  run.bar().on_button(FindBarSpec::Button::Next);
  EXPECT_EQ(run.label(), "3 of 3");
  run.bar().on_button(FindBarSpec::Button::Previous);
  run.bar().on_button(FindBarSpec::Button::Previous);
  EXPECT_EQ(run.label(), "1 of 3");

  // Other keys are typing, for the entry.
  EXPECT_FALSE(run.bar_key(Key::F));
  EXPECT_FALSE(run.bar_key(Key::Enter, kCtrl));

  // A new text starts at its first match again.
  run.bar().on_text("wor");
  run.platform.find_outcome(Kind::Counted, 5);
  EXPECT_EQ(run.label(), "1 of 5");
  run.platform.find_outcome(Kind::Found);
  EXPECT_EQ(run.label(), "1 of 5");
}

TEST_F(FindInPageTest, NoMatchesSaysSoAndCannotStep) {
  FindRun run(config);
  run.find("absent", 0);
  EXPECT_EQ(run.platform.find_bar_status, (FindBarStatus{"No matches", true, false}));

  run.bar().on_text("abse");
  run.platform.find_outcome(Kind::NotFound);
  EXPECT_EQ(run.platform.find_bar_status, (FindBarStatus{"No matches", true, false}));
  // Enter searches the text anew, as the page may have it by now.
  run.platform.calls.clear();
  EXPECT_TRUE(run.bar_key(Key::Enter));
  EXPECT_EQ(run.platform.calls,
            (std::vector<std::string>{"find content first abse", "count content abse 1000"}));
  run.platform.find_outcome(Kind::Found);
  run.platform.find_outcome(Kind::Counted, 2);
  EXPECT_EQ(run.label(), "1 of 2");

  // Clearing the entry ends the search and its highlights.
  run.platform.calls.clear();
  run.bar().on_text("");
  EXPECT_EQ(run.platform.calls, (std::vector<std::string>{"find_finish content"}));
  EXPECT_EQ(run.platform.find_bar_status, FindBarStatus{});
  EXPECT_TRUE(run.bar_key(Key::Enter));  // nothing to step through
  EXPECT_EQ(run.platform.calls, (std::vector<std::string>{"find_finish content"}));
}

TEST_F(FindInPageTest, TheCountFollowsThePage) {
  FindRun run(config);
  run.find("word", 4);
  run.bar_key(Key::Enter);
  run.bar_key(Key::Enter);
  run.bar_key(Key::Enter);
  EXPECT_EQ(run.label(), "4 of 4");
  // Two of the words went from the page: the last is the current one.
  run.platform.find_outcome(Kind::Counted, 2);
  EXPECT_EQ(run.label(), "2 of 2");
  run.bar_key(Key::Enter);
  EXPECT_EQ(run.label(), "1 of 2");
  // More than the engine counts.
  run.platform.find_outcome(Kind::Counted, 1000, true);
  EXPECT_EQ(run.label(), "1 of 1000+");
  // A new document is searched from its first match.
  run.platform.calls.clear();
  run.view().on_page_load("http://127.0.0.1:47801/", PageLoad::Finished);
  EXPECT_EQ(run.platform.calls,
            (std::vector<std::string>{"find content first word", "count content word 1000"}));
  run.platform.find_outcome(Kind::Found);
  run.platform.find_outcome(Kind::Counted, 7);
  EXPECT_EQ(run.label(), "1 of 7");
}

TEST_F(FindInPageTest, EscapeAndTheCloseButtonGiveThePageTheKeyboardBack) {
  for (bool by_escape : {true, false}) {
    FindRun run(config);
    run.find("word", 2);
    if (by_escape) {
      EXPECT_TRUE(run.bar_key(Key::Escape));
    } else {
      run.bar().on_button(FindBarSpec::Button::Close);
    }
    EXPECT_FALSE(run.platform.find_bar_open);
    EXPECT_EQ(run.platform.calls,
              (std::vector<std::string>{"hide_find_bar main", "find_finish content",
                                        "bounds content", "webview_focus content"}));
    EXPECT_EQ(run.platform.bounds.at(kContentView), (Rect{0, 0, 1200, 820}));
    // Outcomes still on their way and F3 on the page change nothing now.
    run.platform.calls.clear();
    run.platform.find_outcome(Kind::Counted, 9);
    EXPECT_FALSE(run.page_key(Key::F3, kNone));
    EXPECT_TRUE(run.platform.calls.empty());

    // Opened again, the entry's text is searched again.
    run.page_key(Key::F, kCtrl);
    EXPECT_EQ(run.platform.calls.back(), "count content word 1000");
  }
}

TEST_F(FindInPageTest, F3OnThePageStepsWhileTheBarIsOpen) {
  FindRun run(config);
  run.find("word", 3);
  EXPECT_TRUE(run.page_key(Key::F3, kNone));
  EXPECT_EQ(run.label(), "2 of 3");
  EXPECT_TRUE(run.page_key(Key::F3, kShift));
  EXPECT_TRUE(run.page_key(Key::F3, kShift));
  EXPECT_EQ(run.label(), "3 of 3");
  // A page that takes F3 keeps it.
  EXPECT_FALSE(run.page_key(Key::F3, kNone, KeyMoment::BeforePage));
}

TEST(FindTexts, EveryLanguageCountsAndSaysNoMatches) {
  const struct {
    Language language;
    const char* position;
    const char* none;
  } cases[] = {
      {Language::English, "3 of 12", "No matches"},
      {Language::German, "3 von 12", "Keine Treffer"},
      {Language::French, "3 sur 12", "Aucun résultat"},
      {Language::Spanish, "3 de 12", "Sin coincidencias"},
      {Language::Italian, "3 di 12", "Nessuna corrispondenza"},
      {Language::Turkish, "12 eşleşmeden 3.", "Eşleşme yok"},
  };
  for (const auto& c : cases) {
    const FindTexts& texts = find_texts_for(c.language);
    EXPECT_EQ(match_position(texts, 3, 12, false), c.position);
    EXPECT_EQ(texts.no_matches, c.none);
    for (auto text : {texts.placeholder, texts.previous, texts.next, texts.close}) {
      EXPECT_FALSE(text.empty()) << c.position;
    }
    if (c.language != Language::English) {
      EXPECT_NE(texts.placeholder, find_texts_for(Language::English).placeholder);
    }
  }
}

}  // namespace
}  // namespace brisquel
