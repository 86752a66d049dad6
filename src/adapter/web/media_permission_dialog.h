// Camera, microphone and screen for the service: the engine's permission
// requests reported to the logic and settled as it says, and its questions
// in a small modal dialog.
#pragma once

#include "adapter/platform/platform_objects.h"

namespace brisquel::adapter {

// Answers the view's permission requests from now on; media capture is on
// as the engine's settings say (apply_view_settings).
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
