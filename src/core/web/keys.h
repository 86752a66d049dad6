// The client's keyboard shortcuts and Ctrl+wheel zoom, decided apart from any
// toolkit: the adapter names the key it got and the modifiers held, and learns
// what the client does with it.
#pragma once

namespace brisquel {

// The keys the client has shortcuts on, named by the symbol they typed, so the
// layout has already spoken: on a US layout Shift+= types Plus, on a German
// one Plus has a key of its own. Letters are named without case, so Caps Lock
// cannot turn one into another. The keypad's digit 0 is Kp0 whether Num Lock
// is on (KP_0) or off (KP_Insert).
enum class Key {
  Other,
  Plus,
  Equal,
  Minus,
  Digit0,
  KpAdd,
  KpSubtract,
  Kp0,
  F5,
  R,
  W,
  Q,
  P,
  Left,
  Right,
  Comma,
  F,
  F3,
  Enter,  // Return, the keypad's Enter and ISO Enter alike
  Escape,
  V,
  Insert,
  Ctrl,  // either Control key itself: no shortcut, but letting it go ends a wheel zoom
};

// The modifiers that change a shortcut. Caps Lock and Num Lock are absent on
// purpose; AltGr reaches the adapter as the layout's third level, not as Alt.
struct Modifiers {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool super = false;
};

struct KeyPress {
  Key key = Key::Other;
  Modifiers modifiers;
};

enum class KeyAction {
  None,
  ZoomIn,
  ZoomOut,
  ZoomReset,
  Reload,
  ReloadBypassCache,
  Back,
  Forward,
  Close,
  Quit,
  Print,
  Preferences,
  Find,
  FindNext,
  FindPrevious,
};

// What the key would do, before anyone has seen it.
KeyAction shortcut_for(const KeyPress& press);

// The client takes these before the page sees them (Ctrl+W, Ctrl+Q), as
// browsers do: a page must not keep the user from closing or quitting. Alt+Left
// and Alt+Right as well, which the engine would otherwise keep.
bool taken_before_page(const KeyPress& press);

// What the client does once the page had the key: every shortcut when the
// page left it unhandled (so a web editor's own Ctrl+P wins), and only the
// ones taken before the page when it handled it.
KeyAction key_action(const KeyPress& press, bool page_handled);

// What a key typed in the find bar's entry does there; None leaves it to
// the entry.
enum class FindBarKey { None, Next, Previous, Close, Focus };
FindBarKey find_bar_key(const KeyPress& press);
// The keys that paste: Ctrl+V and Shift+Insert. Ctrl+Shift+V pastes plain
// text, so it is not one.
bool is_paste_key(const KeyPress& press);

// Ctrl+wheel as zoom steps. A wheel notch gives a step at once; smooth
// scrolling (touchpads, high-resolution wheels) adds its deltas until a whole
// notch's worth has come together. Upwards (negative) zooms in.
class WheelZoom {
 public:
  // The zoom steps for one discrete notch: +1 up, -1 down.
  int notch(bool up);
  // The zoom steps (positive in, negative out) that this smooth delta
  // completes; turning round drops what was gathered the other way.
  int smooth(double delta_y);
  // Drops a part-gathered step, e.g. when Ctrl is let go.
  void reset() { gathered_ = 0.0; }

 private:
  double gathered_ = 0.0;
};

}  // namespace brisquel
