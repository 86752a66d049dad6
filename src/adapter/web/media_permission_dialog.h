// Camera, microphone and screen for the service: the web view settings that
// let a page capture media, and the engine's permission requests answered
// by the logic or, once per device, by the user in a small modal dialog.
#pragma once

#include "adapter/platform/platform_objects.h"

namespace brisquel::gtk {

// Turns media capture on for the view and answers its permission requests
// from now on. BRISQUEL_MOCK_CAPTURE_DEVICES=1, a switch for the end-to-end
// tests, puts the engine's stand-in camera and microphone in place of the
// real ones.
void enable_media_capture(PlatformWebView& view);

}  // namespace brisquel::gtk
