#include "core/web/context_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "client_run.h"

namespace brisquel {
namespace {

using A = MenuAction;
using Positions = std::vector<std::size_t>;

TEST(ContextMenu, KeepsOnlyEntriesThatWorkInTheWindow) {
  const std::vector<A> kept = {A::Copy,           A::Cut,
                               A::Paste,          A::PasteAsPlainText,
                               A::SelectAll,      A::SpellingGuess,
                               A::NoGuessesFound, A::IgnoreSpelling,
                               A::LearnSpelling,  A::CopyLinkToClipboard};
  for (A action : kept) EXPECT_TRUE(keep_menu_action(action)) << static_cast<int>(action);
  const std::vector<A> dropped = {A::NoAction,
                                  A::OpenLink,
                                  A::OpenLinkInNewWindow,
                                  A::DownloadLinkToDisk,
                                  A::OpenImageInNewWindow,
                                  A::DownloadImageToDisk,
                                  A::CopyImageToClipboard,
                                  A::CopyImageUrlToClipboard,
                                  A::OpenFrameInNewWindow,
                                  A::GoBack,
                                  A::GoForward,
                                  A::Stop,
                                  A::Reload,
                                  A::Delete,
                                  A::InputMethods,
                                  A::Unicode,
                                  A::IgnoreGrammar,
                                  A::FontMenu,
                                  A::Bold,
                                  A::Italic,
                                  A::Underline,
                                  A::Outline,
                                  A::InspectElement,
                                  A::OpenVideoInNewWindow,
                                  A::OpenAudioInNewWindow,
                                  A::CopyVideoLinkToClipboard,
                                  A::CopyAudioLinkToClipboard,
                                  A::ToggleMediaControls,
                                  A::ToggleMediaLoop,
                                  A::EnterVideoFullscreen,
                                  A::MediaPlay,
                                  A::MediaPause,
                                  A::MediaMute,
                                  A::DownloadVideoToDisk,
                                  A::DownloadAudioToDisk,
                                  A::InsertEmoji,
                                  A::Custom};
  for (A action : dropped) EXPECT_FALSE(keep_menu_action(action)) << static_cast<int>(action);
}

struct MenuCase {
  const char* what;
  std::vector<A> entries;
  Positions kept;
};

TEST(ContextMenu, TidiesTheSeparators) {
  const A S = A::Separator;
  const std::vector<MenuCase> cases = {
      {"empty", {}, {}},
      {"nothing kept", {A::GoBack, A::GoForward, S, A::Reload, S, A::InspectElement}, {}},
      {"a link",
       {A::OpenLink, A::OpenLinkInNewWindow, A::DownloadLinkToDisk, A::CopyLinkToClipboard, S,
        A::InspectElement},
       {3}},
      {"an editable field with a typo",
       {A::SpellingGuess, A::SpellingGuess, S, A::IgnoreSpelling, A::LearnSpelling, S, A::Cut,
        A::Copy, A::Paste, A::Delete, S, A::SelectAll, S, A::InputMethods, A::Unicode, S,
        A::InspectElement},
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11}},
      {"dropped groups leave one separator",
       {A::Copy, S, A::Reload, S, S, A::SelectAll},
       {0, 4, 5}},
      {"no separator first or last", {S, S, A::Copy, S, A::Stop}, {2}},
      {"the engine's empty action", {A::NoAction, A::Paste}, {1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(filter_context_menu(c.entries), c.kept) << c.what;
  }
}

TEST(ContextMenu, EndsWithThePreferencesSetApartFromTheKeptEntries) {
  using Entries = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(client_menu_entries(3, "Preferences"),
            (Entries{{"", ""}, {"preferences", "Preferences"}}));
  EXPECT_EQ(client_menu_entries(0, "Tercihler"), (Entries{{"preferences", "Tercihler"}}));
}

TEST(ContextMenu, ThePreferencesEntryOpensTheWindow) {
  testing::ScratchConfig config;
  testing::ClientRun run(config);
  const WebViewSpec& view = run.view();
  ASSERT_TRUE(view.client_menu_entries && view.on_client_menu_entry);
  const auto entries = view.client_menu_entries(2);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries.back(), (ClientMenuEntry{"preferences", "Preferences"}));
  view.on_client_menu_entry("something else");
  EXPECT_FALSE(run.platform.preferences);
  view.on_client_menu_entry(entries.back().id);
  ASSERT_TRUE(run.platform.preferences);
}

}  // namespace
}  // namespace brisquel
