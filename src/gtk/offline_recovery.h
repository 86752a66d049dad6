// Coming back after the network, the service or the laptop was away, on the
// `content` web view: the offline page in place of the engine's error page,
// and the retries that bring the service page back.
#pragma once

namespace brisquel::gtk {

struct PlatformWebView;
struct PlatformWindow;

// Connects the view's loads, the window's visibility, GIO's network monitor
// and logind's PrepareForSleep (when a system bus is there) to the retry
// policy. Does nothing for a view without an offline page.
void attach_offline_recovery(PlatformWebView& view, PlatformWindow& window);

}  // namespace brisquel::gtk
