// Which of the engine's permission requests the client grants: camera,
// microphone and screen for the service's own top-level pages, decided by the
// user once per kind of device; everything else refused without asking.
#pragma once

#include <optional>
#include <string_view>

#include "core/base/url.h"

namespace brisquel {

// What a page asks for, as the adapter reads it off the engine's request.
enum class PermissionKind {
  Camera,
  Microphone,
  CameraAndMicrophone,
  Screen,
  Geolocation,
  Notification,  // the web's own; the site notifies through the bridge instead
  PointerLock,
  DeviceInfo,
  Other,
};

// Where the request comes from, as the adapter derived it from the engine
// (never from anything the page says about itself).
struct PermissionRequest {
  PermissionKind kind = PermissionKind::Other;
  std::string_view document_address;  // the requesting document's address
  bool main_frame = false;            // the top-level frame of the content view
  bool window_visible = false;
};

// The user's remembered answers, one per device: true allowed, false denied,
// nothing not asked yet. A request for camera and microphone reads both.
struct MediaAnswers {
  std::optional<bool> camera;
  std::optional<bool> microphone;
  std::optional<bool> screen;
  bool operator==(const MediaAnswers&) const = default;
};

enum class PermissionDecision { Allow, Deny, Ask };

// Whether the kind is one the user is ever asked about.
bool is_media_kind(PermissionKind kind);

// Packaged pages, other origins, frames, a hidden window and every kind that
// is not media are refused outright. Then a remembered denial of any device
// asked for refuses, remembered consent for all of them allows, and anything
// not yet answered asks.
PermissionDecision decide_permission(const PermissionRequest& request, const url::Url& service,
                                     const MediaAnswers& remembered);

// What the remembered answers alone say for a media kind: Deny when any
// device asked for was denied, Allow when all were allowed, else Ask. Kinds
// that are not media are denied.
PermissionDecision remembered_decision(PermissionKind kind, const MediaAnswers& remembered);

// Records the user's answer for every device the kind names; other kinds
// change nothing.
void remember_answer(MediaAnswers& answers, PermissionKind kind, bool allowed);

}  // namespace brisquel
