// Which of the engine's context-menu entries are kept; see context_menu.h.
#include "core/web/context_menu.h"

#include <limits>
#include <utility>

namespace brisquel {

bool keep_menu_action(MenuAction action) {
  switch (action) {
    case MenuAction::Copy:
    case MenuAction::Cut:
    case MenuAction::Paste:
    case MenuAction::PasteAsPlainText:
    case MenuAction::SelectAll:
    case MenuAction::SpellingGuess:
    case MenuAction::NoGuessesFound:  // the spelling group's "no guesses" line
    case MenuAction::IgnoreSpelling:
    case MenuAction::LearnSpelling:
    case MenuAction::CopyLinkToClipboard:
      return true;
    // "Open Link" would load a service link in this window and a foreign one
    // in the browser: a plain click already does exactly that, so the entry
    // adds nothing and goes with the rest.
    default:
      return false;
  }
}

std::vector<std::size_t> filter_context_menu(const std::vector<MenuAction>& entries) {
  std::vector<std::size_t> kept;
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  std::size_t separator = kNone;  // the last one since the last kept entry
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i] == MenuAction::Separator) {
      if (!kept.empty()) separator = i;
    } else if (keep_menu_action(entries[i])) {
      if (separator != kNone) kept.push_back(separator);
      separator = kNone;
      kept.push_back(i);
    }
  }
  return kept;
}

std::vector<std::pair<std::string, std::string>> client_menu_entries(std::size_t kept,
                                                                     std::string preferences_text) {
  std::vector<std::pair<std::string, std::string>> entries;
  if (kept > 0) entries.emplace_back("", "");
  entries.emplace_back("preferences", std::move(preferences_text));
  return entries;
}

}  // namespace brisquel
