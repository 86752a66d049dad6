// Camera, microphone and screen for the service: the web view settings that
// let a page capture media, the engine's permission requests reported to the
// logic and settled as it says, and its questions in a small modal dialog.
#pragma once

#include "adapter/platform/platform_objects.h"

namespace brisquel::adapter {

// Turns media capture on for the view and answers its permission requests
// from now on. BRISQUEL_MOCK_CAPTURE_DEVICES=1, a switch for the end-to-end
// tests, puts the engine's stand-in camera and microphone in place of the
// real ones.
void enable_media_capture(PlatformWebView& view);

// The view's load event, handed on by its one load-changed handler: a
// committed document ends the question its predecessor asked.
void media_load_changed(PlatformWebView& view, WebKitLoadEvent event);

// The logic's requests: settle a waiting request, put a question up, take it
// down.
Status settle_permission(PlatformWebView& view, std::uint64_t id, bool allowed);
Status ask_question(PlatformWebView& view, const QuestionSpec& question);
Status close_question(PlatformWebView& view);

}  // namespace brisquel::adapter
