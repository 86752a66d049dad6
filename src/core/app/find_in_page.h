// Find in page: the bar above the `content` view, which match of the typed
// text is the current one, and what the bar shows. The engine finds and
// counts; which match is current is kept here, as the engine only says
// whether it found one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/app/platform.h"
#include "core/texts/find_texts.h"

namespace brisquel {

struct App;

// The engine stops counting here; a page with more shows "1 of 1000+".
inline constexpr std::uint32_t kMostMatchesCounted = 1000;

// The search's state, apart from the platform.
struct FindMatches {
  std::string text;
  std::uint32_t current = 0;           // the selected match, from 1; 0: none
  std::optional<std::uint32_t> count;  // unknown until the engine counted
  bool more = false;                   // more than the count

  // A new text: its first match becomes the current one once found.
  void new_text(std::string typed);
  // The next or previous match, wrapping round at either end; nothing
  // without a match.
  void step(bool forward);
  void found();
  void not_found();
  // The count changes with the page, so it can end below the current one.
  void counted(std::uint32_t n, bool more_than_n);

  FindBarStatus status(const FindTexts& texts) const;
};

// The bar and its search; user-interface thread only.
struct FindInPage {
  bool open = false;
  FindMatches matches;
};

// Ctrl+F: opens the bar, or puts the keyboard back in the open one's entry.
void open_find_bar(App& app);
// Closes it and gives the page back the keyboard.
void close_find_bar(App& app);
// F3 and Shift+F3 on the page; false (the key is the page's) while closed.
bool find_from_page(App& app, bool forward);

// The bar across the top of the window at `width`: the height it takes
// there, 0 while closed.
std::uint32_t place_find_bar_at(App& app, std::uint32_t width);

// From the content view: the engine's outcome, and a new document, whose
// matches are counted anew.
void find_result(App& app, const FindResult& result);
void find_page_loaded(App& app);

}  // namespace brisquel
