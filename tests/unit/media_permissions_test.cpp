/*
 * Checks how a page's request for a device or another browser permission ends in Ask, Allow or
 * Deny. decide_permission weighs the request's origin, frame and visibility against the service,
 * and then the answers the user gave before. remember_answer writes those answers,
 * remembered_decision judges by them alone, and is_media_kind tells which kinds may be asked
 * about. The tests share one service address and cover the refusals first, then the answers.
 */
#include "core/web/media_permissions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brisquel {
namespace {

using K = PermissionKind;
using D = PermissionDecision;

// Requests are compared with the origin of this address, not its path: pages under /room/1 and /x
// are asked about although the service sits at /app/. The result of parse is dereferenced
// unchecked, so the literal has to stay a valid address.
url::Url service() { return *url::parse("https://chat.example.org/app/"); }

struct RequestCase {
  const char* what;
  PermissionRequest request;
  // Camera, microphone and screen, in that order. Each is true, false or empty, and empty means
  // the user has not answered yet, which is different from a refusal.
  MediaAnswers remembered;
  PermissionDecision expected;
};

// The defaults describe a visible top-level page, so a row spells out a flag only when that flag
// is what it tests.
PermissionRequest from(K kind, std::string_view address, bool main_frame = true,
                       bool visible = true) {
  return PermissionRequest{kind, address, main_frame, visible};
}

TEST(MediaPermissions, AsksOnlyTheServiceTopLevelPageWhileVisible) {
  const MediaAnswers none;
  // Used for the refused rows so that their Deny can only come from the request itself. With empty
  // answers, a missing origin check would show up as Ask; with these it would show up as Allow,
  // the outcome that must not happen.
  const MediaAnswers all_allowed{true, true, true};
  const std::vector<RequestCase> cases = {
      {"camera", from(K::Camera, "https://chat.example.org/room/1"), none, D::Ask},
      {"microphone", from(K::Microphone, "https://chat.example.org/"), none, D::Ask},
      {"both", from(K::CameraAndMicrophone, "https://chat.example.org/x"), none, D::Ask},
      {"screen", from(K::Screen, "https://chat.example.org/x"), none, D::Ask},
      {"default port written out", from(K::Camera, "https://chat.example.org:443/"), none, D::Ask},
      // Never asked, never granted even when the user allowed the device.
      {"other host", from(K::Camera, "https://evil.example.org/"), all_allowed, D::Deny},
      {"subdomain", from(K::Camera, "https://a.chat.example.org/"), all_allowed, D::Deny},
      {"other scheme", from(K::Camera, "http://chat.example.org/"), all_allowed, D::Deny},
      {"other port", from(K::Camera, "https://chat.example.org:8443/"), all_allowed, D::Deny},
      {"packaged page", from(K::Camera, "brisquel://app/index.html"), all_allowed, D::Deny},
      {"opaque origin", from(K::Camera, "data:text/html,x"), all_allowed, D::Deny},
      {"blank", from(K::Camera, "about:blank"), all_allowed, D::Deny},
      {"unparsable", from(K::Camera, "not an address"), all_allowed, D::Deny},
      {"empty", from(K::Camera, ""), all_allowed, D::Deny},
      {"frame of the service", from(K::Camera, "https://chat.example.org/", false), all_allowed,
       D::Deny},
      {"frame elsewhere", from(K::Camera, "https://evil.example.org/", false), all_allowed,
       D::Deny},
      {"hidden window", from(K::Camera, "https://chat.example.org/", true, false), all_allowed,
       D::Deny},
      {"hidden, not asked yet", from(K::Screen, "https://chat.example.org/", true, false), none,
       D::Deny},
      // Kinds the client never grants.
      {"geolocation", from(K::Geolocation, "https://chat.example.org/"), all_allowed, D::Deny},
      {"web notifications", from(K::Notification, "https://chat.example.org/"), all_allowed,
       D::Deny},
      {"pointer lock", from(K::PointerLock, "https://chat.example.org/"), all_allowed, D::Deny},
      {"device info", from(K::DeviceInfo, "https://chat.example.org/"), all_allowed, D::Deny},
      {"other", from(K::Other, "https://chat.example.org/"), all_allowed, D::Deny},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decide_permission(c.request, service(), c.remembered), c.expected) << c.what;
  }
}

// For a request covering two devices, one refusal outweighs a missing answer, and a missing answer
// outweighs a permission. Camera true with microphone empty gives Ask; camera empty with
// microphone false gives Deny without asking about the camera. The screen has its own answer and
// takes nothing from the other two.
TEST(MediaPermissions, RemembersEachDevice) {
  const auto page = "https://chat.example.org/call";
  const std::vector<RequestCase> cases = {
      {"camera allowed", from(K::Camera, page), {true, {}, {}}, D::Allow},
      {"camera denied", from(K::Camera, page), {false, true, true}, D::Deny},
      {"microphone alone is not the camera", from(K::Camera, page), {{}, true, true}, D::Ask},
      {"both allowed", from(K::CameraAndMicrophone, page), {true, true, {}}, D::Allow},
      {"both, one not asked", from(K::CameraAndMicrophone, page), {true, {}, {}}, D::Ask},
      {"both, one denied", from(K::CameraAndMicrophone, page), {true, false, {}}, D::Deny},
      {"both, denied before asked", from(K::CameraAndMicrophone, page), {{}, false, {}}, D::Deny},
      {"screen apart", from(K::Screen, page), {true, true, {}}, D::Ask},
      {"screen denied", from(K::Screen, page), {true, true, false}, D::Deny},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decide_permission(c.request, service(), c.remembered), c.expected) << c.what;
  }
}

// A joint answer is stored for each device separately, so a later answer for the microphone alone
// changes that one and leaves the camera as it was.
TEST(MediaPermissions, AnAnswerCoversEveryDeviceAskedFor) {
  MediaAnswers answers;
  remember_answer(answers, K::CameraAndMicrophone, true);
  EXPECT_EQ(answers, (MediaAnswers{true, true, {}}));
  remember_answer(answers, K::Microphone, false);
  EXPECT_EQ(answers, (MediaAnswers{true, false, {}}));
  remember_answer(answers, K::Screen, false);
  // Kinds without a stored answer leave no trace: after these two calls the answers still hold
  // only what was said about camera, microphone and screen.
  remember_answer(answers, K::Geolocation, true);
  remember_answer(answers, K::Other, true);
  EXPECT_EQ(answers, (MediaAnswers{true, false, false}));
  // The next request of the same kind is answered without asking.
  EXPECT_EQ(decide_permission(from(K::Microphone, "https://chat.example.org/"), service(), answers),
            D::Deny);
  // The camera keeps its permission from the joint answer, though the microphone given with it was
  // refused later.
  EXPECT_EQ(decide_permission(from(K::Camera, "https://chat.example.org/"), service(), answers),
            D::Allow);
}

// No address, frame or visibility goes in here, so an Allow says only what the user answered;
// decide_permission is what adds the checks on the page. A kind that is not media gives Deny even
// when all three answers are true.
TEST(MediaPermissions, TheRememberedAnswersAloneDecideByKind) {
  EXPECT_EQ(remembered_decision(K::Camera, {}), D::Ask);
  EXPECT_EQ(remembered_decision(K::CameraAndMicrophone, {true, {}, {}}), D::Ask);
  EXPECT_EQ(remembered_decision(K::CameraAndMicrophone, {true, true, {}}), D::Allow);
  EXPECT_EQ(remembered_decision(K::CameraAndMicrophone, {{}, false, {}}), D::Deny);
  EXPECT_EQ(remembered_decision(K::Screen, {true, true, true}), D::Allow);
  EXPECT_EQ(remembered_decision(K::PointerLock, {true, true, true}), D::Deny);
}

// Together the two lists name every kind used in these tests, so a kind moved from one group to
// the other fails here.
TEST(MediaPermissions, OnlyMediaIsEverAsked) {
  for (K kind : {K::Camera, K::Microphone, K::CameraAndMicrophone, K::Screen}) {
    EXPECT_TRUE(is_media_kind(kind));
  }
  for (K kind : {K::Geolocation, K::Notification, K::PointerLock, K::DeviceInfo, K::Other}) {
    EXPECT_FALSE(is_media_kind(kind));
  }
}

}  // namespace
}  // namespace brisquel
