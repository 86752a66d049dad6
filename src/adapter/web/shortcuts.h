// The keys and the wheel over a web view whose description asks for them,
// reported to the logic, which decides the client's keys and the zoom.
#pragma once

#include <gdk/gdk.h>

#include "core/web/keys.h"

namespace brisquel::adapter {

struct PlatformWebView;
struct PlatformWindow;

// Reports keys on the window before the page sees them, keys the page left
// unhandled on the view, the release of Control, and the wheel over the view.
void attach_shortcuts(PlatformWebView& view, PlatformWindow& window);

// A key event as the logic names keys; the find bar's entry reports its
// keys the same way.
KeyPress key_press_of(const GdkEventKey* event);

}  // namespace brisquel::adapter
