// Coming back after the network, the service or the laptop was away, on the
// `content` web view: the offline page in place of the engine's error page,
// and the retries that bring the service page back.
#pragma once

#include <webkit2/webkit2.h>

namespace brisquel::adapter {

struct PlatformWebView;
struct PlatformWindow;

// Connects the view's loads, the window's visibility, GIO's network monitor
// and logind's PrepareForSleep (when a system bus is there) to the logic's
// offline recovery. Does nothing for a view whose description has none.
void attach_offline_recovery(PlatformWebView& view, PlatformWindow& window);

// The view's load event, handed on by its one load-changed handler.
void recovery_load_changed(PlatformWebView& view, WebKitLoadEvent event);

// While the offline page shows, a reload or a navigation to the failed
// address that the page starts ("Try again") is the user's retry: the engine
// would only draw the alternate content again. The logic decides; a taken
// navigation (the caller refuses it) becomes a load of the failed address.
bool take_retry_navigation(PlatformWebView& view, WebKitNavigationAction* action);

}  // namespace brisquel::adapter
