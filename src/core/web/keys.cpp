// The keyboard shortcuts and Ctrl+wheel zoom decisions; see keys.h.
#include "core/web/keys.h"

#include <algorithm>
#include <cmath>

namespace brisquel {
namespace {

constexpr double kMostSteps = 16.0;

bool only(const Modifiers& m, bool ctrl, bool shift, bool alt) {
  return m.ctrl == ctrl && m.shift == shift && m.alt == alt && !m.super;
}

// For a symbol, the layout may have needed Shift to type it (Plus on a US
// layout, Equal on a German one, 0 on a French one), so Shift is left open.
bool ctrl_symbol(const Modifiers& m) { return m.ctrl && !m.alt && !m.super; }

}  // namespace

KeyAction shortcut_for(const KeyPress& press) {
  const Modifiers& m = press.modifiers;
  switch (press.key) {
    case Key::Plus:
    case Key::Equal:
    case Key::KpAdd:
      return ctrl_symbol(m) ? KeyAction::ZoomIn : KeyAction::None;
    case Key::Minus:
    case Key::KpSubtract:
      return ctrl_symbol(m) ? KeyAction::ZoomOut : KeyAction::None;
    case Key::Digit0:
    case Key::Kp0:
      return ctrl_symbol(m) ? KeyAction::ZoomReset : KeyAction::None;
    case Key::F5:
      if (only(m, false, false, false)) return KeyAction::Reload;
      if (only(m, false, true, false) || only(m, true, false, false)) {
        return KeyAction::ReloadBypassCache;
      }
      return KeyAction::None;
    case Key::R:
      if (only(m, true, false, false)) return KeyAction::Reload;
      if (only(m, true, true, false)) return KeyAction::ReloadBypassCache;
      return KeyAction::None;
    case Key::W:
      return only(m, true, false, false) ? KeyAction::Close : KeyAction::None;
    case Key::Q:
      return only(m, true, false, false) ? KeyAction::Quit : KeyAction::None;
    case Key::P:
      return only(m, true, false, false) ? KeyAction::Print : KeyAction::None;
    case Key::Left:
      return only(m, false, false, true) ? KeyAction::Back : KeyAction::None;
    case Key::Right:
      return only(m, false, false, true) ? KeyAction::Forward : KeyAction::None;
    case Key::Comma:
      return only(m, true, false, false) ? KeyAction::Preferences : KeyAction::None;
    case Key::F:
      return only(m, true, false, false) ? KeyAction::Find : KeyAction::None;
    case Key::F3:
      if (only(m, false, false, false)) return KeyAction::FindNext;
      return only(m, false, true, false) ? KeyAction::FindPrevious : KeyAction::None;
    case Key::Enter:
    case Key::Escape:
    case Key::V:
    case Key::Insert:
    case Key::Ctrl:
    case Key::Other:
      break;
  }
  return KeyAction::None;
}

FindBarKey find_bar_key(const KeyPress& press) {
  const Modifiers& m = press.modifiers;
  switch (press.key) {
    case Key::Enter:
    case Key::F3:
      if (only(m, false, false, false)) return FindBarKey::Next;
      return only(m, false, true, false) ? FindBarKey::Previous : FindBarKey::None;
    case Key::Escape:
      return only(m, false, false, false) ? FindBarKey::Close : FindBarKey::None;
    // Ctrl+F again selects what was typed, to type anew.
    case Key::F:
      return only(m, true, false, false) ? FindBarKey::Focus : FindBarKey::None;
    default:
      return FindBarKey::None;
  }
}

bool taken_before_page(const KeyPress& press) {
  const KeyAction action = shortcut_for(press);
  // The history keys too: the engine's keyboard scrolling claims every
  // arrow key, Alt held or not, so they never come back unhandled.
  return action == KeyAction::Close || action == KeyAction::Quit || action == KeyAction::Back ||
         action == KeyAction::Forward;
}

KeyAction key_action(const KeyPress& press, bool page_handled) {
  if (page_handled && !taken_before_page(press)) return KeyAction::None;
  return shortcut_for(press);
}

bool is_paste_key(const KeyPress& press) {
  const Modifiers& m = press.modifiers;
  return (press.key == Key::V && only(m, true, false, false)) ||
         (press.key == Key::Insert && only(m, false, true, false));
}

int WheelZoom::notch(bool up) {
  gathered_ = 0.0;
  return up ? 1 : -1;
}

int WheelZoom::smooth(double delta_y) {
  if (!std::isfinite(delta_y) || delta_y == 0.0) return 0;
  // Scrolling down (positive) zooms out; gather in zoom-in units.
  const double in = -delta_y;
  if ((in > 0) != (gathered_ > 0) && gathered_ != 0.0) gathered_ = 0.0;
  gathered_ += in;
  // A hair of slack, so ten deltas of 0.1 make the notch they were sent as.
  const double whole = std::trunc(gathered_ + std::copysign(1e-9, gathered_));
  gathered_ -= whole;
  if (std::fabs(gathered_) < 1e-9) gathered_ = 0.0;
  // More than the whole range of steps is the whole range.
  return static_cast<int>(std::clamp(whole, -kMostSteps, kMostSteps));
}

}  // namespace brisquel
