// The client's keys and Ctrl+wheel zoom on the `content` web view, and the
// page zoom they change, remembered in zoom.json.
#pragma once

namespace brisquel::gtk {

struct PlatformWebView;
struct PlatformWindow;

// Applies the remembered zoom and connects the keys: Ctrl+W, Ctrl+Q, Alt+arrows on the
// window before the page sees them, the rest on the view after the page left
// them unhandled.
void attach_shortcuts(PlatformWebView& view, PlatformWindow& window);

}  // namespace brisquel::gtk
