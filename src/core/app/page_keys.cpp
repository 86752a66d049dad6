// The client's keys and Ctrl+wheel zoom; see page_keys.h.
#include "core/app/page_keys.h"

#include "core/app/app.h"
#include "core/app/find_in_page.h"
#include "core/app/page_paste.h"
#include "core/app/preferences_window.h"
#include "core/base/report.h"

namespace brisquel {
namespace {

// Turns key presses and Ctrl+wheel steps into zoom changes, page actions and requests to the
// window or client. page_key picks a KeyAction and carry_out performs it; zoom keys and the wheel
// both end in set_zoom, which clamps the level, stores it in app.zoom.percent, then applies it to
// the view and saves it. A failed zoom or save is only reported, and the stored level stays
// changed. Steps start from the stored level, so load_page_zoom belongs before them, or the
// default would replace the remembered one.
void set_zoom(App& app, int percent) {
  percent = clamp_zoom(percent);
  // A step that leaves the level where it is, as at the end of the range, neither calls the view
  // nor writes the file.
  if (percent == app.zoom.percent) return;
  app.zoom.percent = percent;
  report::ignored("cannot zoom the page",
                  app.platform.webview_set_zoom(kContentView, zoom_factor(percent)));
  report::ignored("cannot remember the zoom level", save_zoom(percent, app.env),
                  report::Level::Warning);
}

void page_action(App& app, PageAction action) {
  report::ignored("cannot carry out a key on the page",
                  app.platform.webview_page_action(kContentView, action));
}

void carry_out(App& app, KeyAction action) {
  switch (action) {
    case KeyAction::None:
      return;
    case KeyAction::ZoomIn:
      return set_zoom(app, zoom_in(app.zoom.percent));
    case KeyAction::ZoomOut:
      return set_zoom(app, zoom_out(app.zoom.percent));
    case KeyAction::ZoomReset:
      return set_zoom(app, kZoomDefault);
    case KeyAction::Reload:
      return report::ignored("cannot reload the page", app.platform.webview_reload(kContentView));
    case KeyAction::ReloadBypassCache:
      return page_action(app, PageAction::ReloadBypassCache);
    case KeyAction::Back:
      return page_action(app, PageAction::Back);
    case KeyAction::Forward:
      return page_action(app, PageAction::Forward);
    // The window's ordinary close request, so it hides or quits as the
    // close button does.
    case KeyAction::Close:
      return report::ignored("cannot close the window", app.platform.window_close(kMainWindow));
    case KeyAction::Quit:
      return quit_client(app);
    case KeyAction::Print:
      return page_action(app, PageAction::Print);
    case KeyAction::Preferences:
      return open_preferences(app);
    case KeyAction::Find:
      return open_find_bar(app);
    // page_key hands these on before.
    case KeyAction::FindNext:
    case KeyAction::FindPrevious:
      return;
  }
}

}  // namespace

// Sets the number only; the view is not told here.
void load_page_zoom(App& app) { app.zoom.percent = clamp_zoom(load_zoom(app.env)); }

bool page_key(App& app, const KeyPress& press, KeyMoment moment) {
  KeyAction action = KeyAction::None;
  if (moment == KeyMoment::BeforePage) {
    // The paste gets no say in the result: whether the key is taken is decided by the next line
    // alone.
    page_paste_key(app, press);
    if (!taken_before_page(press)) return false;
    action = shortcut_for(press);
  } else {
    action = key_action(press, false);
    if (action == KeyAction::None) return false;
    // F3 is the page's while no search is open.
    if (action == KeyAction::FindNext || action == KeyAction::FindPrevious) {
      return find_from_page(app, action == KeyAction::FindNext);
    }
  }
  // The key counts as taken even when its action fails, since failures are only reported.
  carry_out(app, action);
  return true;
}

void page_key_released(App& app, const KeyPress& press) {
  if (press.key == Key::Ctrl) app.zoom.wheel.reset();
}

bool page_wheel(App& app, const WheelStep& step) {
  if (!step.modifiers.ctrl) return false;
  int steps = 0;
  switch (step.kind) {
    case WheelStep::Kind::NotchUp:
      steps = app.zoom.wheel.notch(true);
      break;
    case WheelStep::Kind::NotchDown:
      steps = app.zoom.wheel.notch(false);
      break;
    case WheelStep::Kind::Smooth:
      steps = app.zoom.wheel.smooth(step.delta_y);
      break;
  }
  int level = app.zoom.percent;
  // At most one of the loops runs. With steps at 2, zoom_in is applied twice to the local level,
  // and set_zoom then applies and saves the result once.
  for (; steps > 0; --steps) level = zoom_in(level);
  for (; steps < 0; ++steps) level = zoom_out(level);
  set_zoom(app, level);
  // Also true when the steps came to 0, so a smooth scroll too small to change the level still
  // does not scroll the page.
  return true;
}

}  // namespace brisquel
