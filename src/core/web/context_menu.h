// Which of the web engine's own context-menu entries the client shows: only
// those that work inside this single window (copy, cut, paste, select all,
// the spelling entries and "Copy Link"); nothing that would open a second
// window, download, inspect or navigate.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace brisquel {

// The engine's stock actions, numbered as the engine numbers them, so the
// adapter can map each one across; Separator stands for a separator line.
enum class MenuAction {
  NoAction = 0,
  OpenLink,
  OpenLinkInNewWindow,
  DownloadLinkToDisk,
  CopyLinkToClipboard,
  OpenImageInNewWindow,
  DownloadImageToDisk,
  CopyImageToClipboard,
  CopyImageUrlToClipboard,
  OpenFrameInNewWindow,
  GoBack,
  GoForward,
  Stop,
  Reload,
  Copy,
  Cut,
  Paste,
  Delete,
  SelectAll,
  InputMethods,
  Unicode,
  SpellingGuess,
  NoGuessesFound,
  IgnoreSpelling,
  LearnSpelling,
  IgnoreGrammar,
  FontMenu,
  Bold,
  Italic,
  Underline,
  Outline,
  InspectElement,
  OpenVideoInNewWindow,
  OpenAudioInNewWindow,
  CopyVideoLinkToClipboard,
  CopyAudioLinkToClipboard,
  ToggleMediaControls,
  ToggleMediaLoop,
  EnterVideoFullscreen,
  MediaPlay,
  MediaPause,
  MediaMute,
  DownloadVideoToDisk,
  DownloadAudioToDisk,
  InsertEmoji,
  PasteAsPlainText,
  Custom = 10000,
  Separator = -1,
};

// Whether an entry with this action stays in the menu. Separators are
// decided by filter_context_menu, by their neighbours.
bool keep_menu_action(MenuAction action);

// The positions of the entries to keep, in order: the kept actions, and a
// separator only between two groups of kept entries, never at either end or
// twice in a row.
std::vector<std::size_t> filter_context_menu(const std::vector<MenuAction>& entries);

// The client's own entries at the end of the menu, as (id, text) pairs, an
// empty id for a separator: the preferences, set apart from the kept entries.
std::vector<std::pair<std::string, std::string>> client_menu_entries(std::size_t kept,
                                                                     std::string preferences_text);

}  // namespace brisquel
