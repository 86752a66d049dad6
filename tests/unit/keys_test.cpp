/*
 * Checks how key presses and wheel movement turn into client actions. Each press on the page goes
 * to key_action twice, as one the page left alone and as one it handled, and taken_before_page has
 * to agree with the second answer. Presses made in the find bar's entry are decided separately by
 * find_bar_key. WheelZoom carries a part step from one call to the next, so its tests feed it
 * sequences in which the order matters.
 */
#include "core/web/keys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "modifier_keys.h"

namespace brisquel {
namespace {

using namespace testing::keys;

// One press with the answers expected in both situations. Where they differ, the page can keep the
// key by handling it; where both name the same action, it cannot.
struct KeyCase {
  Key key;
  Modifiers modifiers;
  KeyAction unhandled;  // the page left the key alone
  KeyAction handled;    // the page handled it (preventDefault)
  std::string what;
};

TEST(Keys, DecideFromKeyModifiersAndThePage) {
  using A = KeyAction;
  // The None rows matter as much as the others: they keep typing and desktop shortcuts out of the
  // client's hands. Shift is ignored beside Ctrl for Plus, Equal and Digit0, but it turns Ctrl+R
  // into another action and Ctrl+P into none, so modifiers cannot be loosened for all keys alike.
  const std::vector<KeyCase> cases = {
      // Zoom: the symbol decides, Shift is whatever the layout needed for it.
      {Key::Plus, kCtrl, A::ZoomIn, A::None, "Ctrl+Plus"},
      {Key::Plus, kCtrlShift, A::ZoomIn, A::None, "Ctrl+Shift+= on a US layout types Plus"},
      {Key::Equal, kCtrl, A::ZoomIn, A::None, "Ctrl+="},
      {Key::Equal, kCtrlShift, A::ZoomIn, A::None, "Ctrl+Shift+0 on a German layout types ="},
      {Key::KpAdd, kCtrl, A::ZoomIn, A::None, "Ctrl+keypad Plus"},
      {Key::Minus, kCtrl, A::ZoomOut, A::None, "Ctrl+Minus"},
      {Key::KpSubtract, kCtrl, A::ZoomOut, A::None, "Ctrl+keypad Minus"},
      {Key::Digit0, kCtrl, A::ZoomReset, A::None, "Ctrl+0"},
      {Key::Digit0, kCtrlShift, A::ZoomReset, A::None, "Ctrl+Shift+à types 0 on AZERTY"},
      {Key::Kp0, kCtrl, A::ZoomReset, A::None, "Ctrl+keypad 0"},
      {Key::Plus, kNone, A::None, A::None, "Plus alone is typing"},
      {Key::Minus, kShift, A::None, A::None, "Shift+Minus is typing"},
      {Key::Digit0, kNone, A::None, A::None, "0 alone is typing"},
      {Key::KpAdd, kNone, A::None, A::None, "keypad Plus alone is typing"},
      {Key::Plus, kCtrlAlt, A::None, A::None, "Ctrl+Alt+Plus is not a zoom"},
      {Key::Minus, kCtrlSuper, A::None, A::None, "Super belongs to the desktop"},
      // Reloading.
      {Key::F5, kNone, A::Reload, A::None, "F5"},
      {Key::R, kCtrl, A::Reload, A::None, "Ctrl+R"},
      {Key::R, kCtrlShift, A::ReloadBypassCache, A::None, "Ctrl+Shift+R"},
      {Key::F5, kShift, A::ReloadBypassCache, A::None, "Shift+F5"},
      {Key::F5, kCtrl, A::ReloadBypassCache, A::None, "Ctrl+F5"},
      {Key::R, kNone, A::None, A::None, "R alone is typing"},
      {Key::R, kShift, A::None, A::None, "Shift+R is typing (Caps Lock never reaches here)"},
      {Key::R, kCtrlAlt, A::None, A::None, "Ctrl+Alt+R"},
      {Key::F5, kAlt, A::None, A::None, "Alt+F5"},
      // History.
      // The engine keeps every arrow key for itself, so these come first.
      {Key::Left, kAlt, A::Back, A::Back, "Alt+Left"},
      {Key::Right, kAlt, A::Forward, A::Forward, "Alt+Right"},
      {Key::Left, kNone, A::None, A::None, "Left moves the caret"},
      {Key::Left, kCtrl, A::None, A::None, "Ctrl+Left moves by words"},
      {Key::Right, kAltShift, A::None, A::None, "Alt+Shift+Right"},
      // Printing belongs to the page when it wants it.
      {Key::P, kCtrl, A::Print, A::None, "Ctrl+P"},
      {Key::P, kCtrlShift, A::None, A::None, "Ctrl+Shift+P"},
      // Closing and quitting are the client's whatever the page did.
      {Key::W, kCtrl, A::Close, A::Close, "Ctrl+W"},
      {Key::Q, kCtrl, A::Quit, A::Quit, "Ctrl+Q"},
      {Key::W, kCtrlShift, A::None, A::None, "Ctrl+Shift+W"},
      {Key::Q, kCtrlAlt, A::None, A::None, "Ctrl+Alt+Q"},
      {Key::Q, kNone, A::None, A::None, "Q alone is typing"},
      // The preferences, as GNOME applications open theirs.
      {Key::Comma, kCtrl, A::Preferences, A::None, "Ctrl+comma"},
      {Key::Comma, kNone, A::None, A::None, "a comma is typing"},
      {Key::Comma, kCtrlShift, A::None, A::None, "Ctrl+Shift+comma"},
      // Finding in the page: the page's own search wins when it takes Ctrl+F.
      {Key::F, kCtrl, A::Find, A::None, "Ctrl+F"},
      {Key::F, kNone, A::None, A::None, "F alone is typing"},
      {Key::F, kCtrlShift, A::None, A::None, "Ctrl+Shift+F"},
      {Key::F3, kNone, A::FindNext, A::None, "F3"},
      {Key::F3, kShift, A::FindPrevious, A::None, "Shift+F3"},
      {Key::F3, kCtrl, A::None, A::None, "Ctrl+F3"},
      {Key::Enter, kNone, A::None, A::None, "Enter on the page is the page's"},
      {Key::Escape, kNone, A::None, A::None, "Escape on the page is the page's"},
      {Key::Other, kCtrl, A::None, A::None, "any other key"},
  };
  for (const auto& c : cases) {
    const KeyPress press{c.key, c.modifiers};
    EXPECT_EQ(key_action(press, false), c.unhandled) << c.what;
    EXPECT_EQ(key_action(press, true), c.handled) << c.what << ", handled by the page";
    // A key is taken before the page sees it exactly when its action survives the page handling
    // it. Ctrl+W expects Close in both columns, so it is taken early; Ctrl+P expects None once
    // handled, so it has to wait for the page.
    EXPECT_EQ(taken_before_page(press), c.handled != A::None) << c.what;
  }
}

// None leaves the press to the entry, so the modifiers must match exactly: Enter steps on and
// Shift+Enter steps back, but Ctrl+Enter is None. Enter and Escape act here although key_action
// leaves both to the page.
TEST(Keys, FindBarKeysStepCloseOrLeaveTheEntryTyping) {
  using F = FindBarKey;
  const struct {
    Key key;
    Modifiers modifiers;
    FindBarKey expected;
    const char* what;
  } cases[] = {
      {Key::Enter, kNone, F::Next, "Enter"},
      {Key::Enter, kShift, F::Previous, "Shift+Enter"},
      {Key::F3, kNone, F::Next, "F3"},
      {Key::F3, kShift, F::Previous, "Shift+F3"},
      {Key::Escape, kNone, F::Close, "Escape"},
      {Key::F, kCtrl, F::Focus, "Ctrl+F again"},
      {Key::Enter, kCtrl, F::None, "Ctrl+Enter"},
      {Key::Enter, kAlt, F::None, "Alt+Enter"},
      {Key::Escape, kShift, F::None, "Shift+Escape"},
      {Key::F, kNone, F::None, "F is typed into the entry"},
      {Key::F, kShift, F::None, "Shift+F is typed into the entry"},
      {Key::Left, kNone, F::None, "Left moves the entry's caret"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(find_bar_key(KeyPress{c.key, c.modifiers}), c.expected) << c.what;
  }
}

// A notch is a whole step by itself and needs no gathering. The result is positive for zooming in,
// the opposite sign to the deltas of smooth, where -1.0 gives 1.
TEST(WheelZoom, NotchesStepAtOnce) {
  WheelZoom wheel;
  EXPECT_EQ(wheel.notch(true), 1);
  EXPECT_EQ(wheel.notch(false), -1);
}

// The lists pair up by position: each entry of steps is what smooth must return for the delta at
// the same place, so both need the same length.
struct WheelCase {
  std::vector<double> deltas;
  std::vector<int> steps;
  std::string what;
};

// Deltas add up until they reach a whole step, which is returned with its sign turned round while
// the rest is kept. Five times 0.4 runs 0.4, 0.8, 1.2 (gives -1, keeps 0.2), 0.6, 1.0 (gives -1).
TEST(WheelZoom, SmoothDeltasGatherToWholeSteps) {
  // Ten times 0.1 comes to slightly under 1 in doubles, so a bare comparison with 1 would miss the
  // tenth step. In the turning row, a kept -0.6 would cancel the first 0.6 and the last delta
  // would give no step. The cap of 16 also matters because 1e300 does not fit an int.
  const std::vector<WheelCase> cases = {
      {{-1.0}, {1}, "one notch up zooms in"},
      {{1.0}, {-1}, "one notch down zooms out"},
      {{-0.1, -0.1, -0.1, -0.1, -0.1, -0.1, -0.1, -0.1, -0.1, -0.1},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
       "ten tenths make a notch"},
      {{0.4, 0.4, 0.4, 0.4, 0.4}, {0, 0, -1, 0, -1}, "the remainder carries over"},
      {{-0.6, 0.6, 0.6}, {0, 0, -1}, "turning round drops what was gathered"},
      {{-2.5, -0.5}, {2, 1}, "a fast flick gives several steps"},
      {{0.0, std::nan(""), std::numeric_limits<double>::infinity()},
       {0, 0, 0},
       "nothing to gather"},
      {{-1e300}, {16}, "more than the whole range is the whole range"},
  };
  for (const auto& c : cases) {
    // A fresh wheel for each row, or a remainder from one row could carry over into the next.
    WheelZoom wheel;
    std::vector<int> steps;
    for (double delta : c.deltas) steps.push_back(wheel.smooth(delta));
    EXPECT_EQ(steps, c.steps) << c.what;
  }
}

// Two deltas of -0.7 would make 1.4 and give a step, so the second 0 shows that reset dropped the
// first. The notch clears again: the next -0.7 gives 0, and it takes -0.3 more to complete a step.
TEST(WheelZoom, ResetAndNotchesDropAPartStep) {
  WheelZoom wheel;
  EXPECT_EQ(wheel.smooth(-0.7), 0);
  wheel.reset();
  EXPECT_EQ(wheel.smooth(-0.7), 0);
  EXPECT_EQ(wheel.notch(false), -1);
  EXPECT_EQ(wheel.smooth(-0.7), 0);
  EXPECT_EQ(wheel.smooth(-0.3), 1);
}

}  // namespace
}  // namespace brisquel
