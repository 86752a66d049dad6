// The keys and the wheel over a web view whose description asks for them,
// reported to the logic, which decides the client's keys and the zoom.
#pragma once

namespace brisquel::adapter {

struct PlatformWebView;
struct PlatformWindow;

// Reports keys on the window before the page sees them, keys the page left
// unhandled on the view, the release of Control, and the wheel over the view.
void attach_shortcuts(PlatformWebView& view, PlatformWindow& window);

}  // namespace brisquel::adapter
