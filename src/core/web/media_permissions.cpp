// Camera, microphone and screen permission decisions; see media_permissions.h.
#include "core/web/media_permissions.h"

#include <span>

#include "core/service/navigation.h"
#include "core/service/packaged_path.h"

namespace brisquel {
namespace {

using Device = std::optional<bool> MediaAnswers::*;

// The remembered answers a kind reads and writes; none for kinds never asked.
std::span<const Device> devices_of(PermissionKind kind) {
  static constexpr Device kCamera[] = {&MediaAnswers::camera};
  static constexpr Device kMicrophone[] = {&MediaAnswers::microphone};
  static constexpr Device kBoth[] = {&MediaAnswers::camera, &MediaAnswers::microphone};
  static constexpr Device kScreen[] = {&MediaAnswers::screen};
  switch (kind) {
    case PermissionKind::Camera:
      return kCamera;
    case PermissionKind::Microphone:
      return kMicrophone;
    case PermissionKind::CameraAndMicrophone:
      return kBoth;
    case PermissionKind::Screen:
      return kScreen;
    default:
      return {};
  }
}

bool from_service(std::string_view document_address, const url::Url& service) {
  auto document = url::parse(document_address);
  if (!document) return false;
  // Packaged pages share no origin with the service, but say so outright:
  // nothing they show ever needs a camera.
  if (document->scheme == kPackagedScheme) return false;
  return is_page_of(service, *document);
}

}  // namespace

bool is_media_kind(PermissionKind kind) { return !devices_of(kind).empty(); }

PermissionDecision decide_permission(const PermissionRequest& request, const url::Url& service,
                                     const MediaAnswers& remembered) {
  const auto devices = devices_of(request.kind);
  if (devices.empty()) return PermissionDecision::Deny;
  // A hidden window cannot show the question, and a page the user cannot see
  // must not start a camera.
  if (!request.main_frame || !request.window_visible) return PermissionDecision::Deny;
  if (!from_service(request.document_address, service)) return PermissionDecision::Deny;
  return remembered_decision(request.kind, remembered);
}

PermissionDecision remembered_decision(PermissionKind kind, const MediaAnswers& remembered) {
  const auto devices = devices_of(kind);
  if (devices.empty()) return PermissionDecision::Deny;
  bool all_allowed = true;
  for (Device device : devices) {
    const auto& answer = remembered.*device;
    if (answer == false) return PermissionDecision::Deny;
    if (!answer) all_allowed = false;
  }
  return all_allowed ? PermissionDecision::Allow : PermissionDecision::Ask;
}

void remember_answer(MediaAnswers& answers, PermissionKind kind, bool allowed) {
  for (Device device : devices_of(kind)) answers.*device = allowed;
}

}  // namespace brisquel
