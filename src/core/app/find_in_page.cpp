// Find in page; see find_in_page.h.
#include "core/app/find_in_page.h"

#include "core/app/app.h"
#include "core/app/main_window.h"
#include "core/base/report.h"

namespace brisquel {

// Keeps the search text, the number of the current match and the count in app.find, and drives the
// engine's search from the bar's entry, keys and buttons. A new text clears the old result, then
// the engine is asked to find and to count; its answers come back through find_result, which
// updates the state and shows it. A step moves the number here before the engine is asked to move.
// Closing the bar ends the search but keeps the text for the next opening.
void FindMatches::new_text(std::string typed) {
  text = std::move(typed);
  current = 0;
  count.reset();
  more = false;
}

// With 3 matches, forward goes 1, 2, 3, 1, and backward from 1 gives 3. From 0, where none is
// current yet, forward gives 1 and backward the last.
void FindMatches::step(bool forward) {
  if (!count || *count == 0) return;
  const std::uint32_t n = *count;
  if (forward) {
    current = current >= n ? 1 : current + 1;
  } else {
    current = current <= 1 ? n : current - 1;
  }
}

// After a step the number already names the match being looked for, so it is set here only when
// there is none.
void FindMatches::found() {
  if (current == 0) current = 1;
}

// The count becomes 0 rather than unknown: status then says there are no matches, and the next
// step searches anew.
void FindMatches::not_found() {
  current = 0;
  count = 0;
  more = false;
}

// If match 5 was current and the page now has 3, the current one becomes 3.
void FindMatches::counted(std::uint32_t n, bool more_than_n) {
  count = n;
  more = more_than_n;
  if (n == 0) {
    current = 0;
  } else if (current > n) {
    current = n;
  }
}

FindBarStatus FindMatches::status(const FindTexts& texts) const {
  FindBarStatus shown;
  if (text.empty() || !count) return shown;
  if (*count == 0) {
    shown.text = std::string(texts.no_matches);
    shown.no_matches = true;
    return shown;
  }
  shown.can_step = true;
  // Counted before the engine said it found the first: that one is it.
  shown.text = match_position(texts, current == 0 ? 1 : current, *count, more);
  return shown;
}

namespace {

void show_status(App& app) {
  report::ignored(
      "cannot show the find bar's count",
      app.platform.set_find_bar_status(kMainWindow, app.find.matches.status(find_texts(app.env))));
}

// Counting again on every search is what notices the page changed.
void count(App& app) {
  report::ignored(
      "cannot count the matches on the page",
      app.platform.webview_count_matches(kContentView, app.find.matches.text, kMostMatchesCounted));
}

void search(App& app, FindStep step) {
  report::ignored("cannot search the page",
                  app.platform.webview_find(kContentView, app.find.matches.text, step));
  count(app);
}

// The text is taken by value because callers pass app.find.matches.text itself, which new_text
// overwrites.
void search_anew(App& app, std::string text) {
  app.find.matches.new_text(std::move(text));
  show_status(app);
  if (app.find.matches.text.empty()) {
    report::ignored("cannot end the search on the page",
                    app.platform.webview_find_finish(kContentView));
    return;
  }
  search(app, FindStep::First);
}

// A step before the count has arrived also starts again at the first match, as there is no number
// to wrap at yet.
void step(App& app, bool forward) {
  FindMatches& m = app.find.matches;
  if (m.text.empty()) return;
  // A text that found nothing may be there now: search it anew.
  if (!m.count || *m.count == 0) return search(app, FindStep::First);
  m.step(forward);
  show_status(app);
  search(app, forward ? FindStep::Next : FindStep::Previous);
}

// True means the key was used up by the bar.
bool bar_key(App& app, const KeyPress& press) {
  switch (find_bar_key(press)) {
    case FindBarKey::None:
      return false;
    case FindBarKey::Next:
      step(app, true);
      return true;
    case FindBarKey::Previous:
      step(app, false);
      return true;
    case FindBarKey::Close:
      close_find_bar(app);
      return true;
    case FindBarKey::Focus:
      open_find_bar(app);
      return true;
  }
  return false;
}

FindBarSpec bar_spec(App& app) {
  const FindTexts& texts = find_texts(app.env);
  FindBarSpec bar;
  bar.window = kMainWindow;
  bar.placeholder = std::string(texts.placeholder);
  bar.previous = std::string(texts.previous);
  bar.next = std::string(texts.next);
  bar.close = std::string(texts.close);
  bar.on_text = [&app](const std::string& text) {
    // A report of the text already searched for is passed over, so it does not throw the current
    // match back to the first.
    if (app.find.open && text != app.find.matches.text) search_anew(app, text);
  };
  bar.on_key = [&app](const KeyPress& press) { return bar_key(app, press); };
  bar.on_button = [&app](FindBarSpec::Button button) {
    switch (button) {
      case FindBarSpec::Button::Previous:
        return step(app, false);
      case FindBarSpec::Button::Next:
        return step(app, true);
      case FindBarSpec::Button::Close:
        return close_find_bar(app);
    }
  };
  return bar;
}

}  // namespace

void open_find_bar(App& app) {
  const bool was_open = app.find.open;
  if (auto shown = app.platform.show_find_bar(bar_spec(app)); !shown) {
    report::ignored("cannot show the find bar", shown);
    return;
  }
  if (was_open) return;
  // Set before the layout, because place_find_bar_at gives height 0 while this is false.
  app.find.open = true;
  layout_main_window(app);
  // The entry kept the text of the last search: its matches are shown again.
  search_anew(app, app.find.matches.text);
}

void close_find_bar(App& app) {
  if (!app.find.open) return;
  // Cleared first, so that the layout below gives the page the full height and find_result drops
  // answers that come late.
  app.find.open = false;
  report::ignored("cannot hide the find bar", app.platform.hide_find_bar(kMainWindow));
  report::ignored("cannot end the search on the page",
                  app.platform.webview_find_finish(kContentView));
  layout_main_window(app);
  report::ignored("cannot focus the page", app.platform.webview_focus(kContentView));
}

bool find_from_page(App& app, bool forward) {
  if (!app.find.open) return false;
  step(app, forward);
  return true;
}

std::uint32_t place_find_bar_at(App& app, std::uint32_t width) {
  if (!app.find.open) return 0;
  auto height = app.platform.place_find_bar(kMainWindow, width);
  report::ignored("cannot place the find bar", height);
  // A bar that cannot be placed takes no height, and the page gets the whole window.
  return height.value_or(0);
}

void find_result(App& app, const FindResult& result) {
  if (!app.find.open) return;
  FindMatches& m = app.find.matches;
  switch (result.kind) {
    case FindResult::Kind::Found:
      m.found();
      break;
    case FindResult::Kind::NotFound:
      m.not_found();
      break;
    case FindResult::Kind::Counted:
      m.counted(result.count, result.more);
      break;
  }
  show_status(app);
}

void find_page_loaded(App& app) {
  if (app.find.open && !app.find.matches.text.empty()) {
    search_anew(app, app.find.matches.text);
  }
}

}  // namespace brisquel
