#include "core/web/permission_prompts.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace brisquel {
namespace {

using K = PermissionKind;
using Ids = std::vector<PermissionPrompts::Id>;

// A step that settles nothing and shows nothing: the request waits.
struct Waits {};
bool operator==(const PermissionPrompts::Step& step, Waits) {
  return step.settled.empty() && !step.next;
}
void PrintTo(const PermissionPrompts::Step& step, std::ostream* os) {
  *os << step.settled.size() << " settled, " << (step.next ? "a question next" : "nothing next");
}

Ids ids_of(const std::vector<PermissionPrompts::Settled>& settled, bool allowed) {
  Ids ids;
  for (const auto& s : settled) {
    if (s.allowed == allowed) ids.push_back(s.id);
  }
  return ids;
}

TEST(PermissionPrompts, ShowsOneQuestionAndSettlesThoseItAnswers) {
  PermissionPrompts prompts;
  MediaAnswers answers;
  auto first = prompts.ask(1, K::CameraAndMicrophone).next;
  ASSERT_TRUE(first);
  EXPECT_EQ(first->id, 1u);
  EXPECT_EQ(prompts.ask(2, K::Camera), Waits());      // covered by the open question
  EXPECT_EQ(prompts.ask(3, K::Screen), Waits());      // another device: asked next
  EXPECT_EQ(prompts.ask(4, K::Microphone), Waits());  // covered as well

  auto step = prompts.answer(true, answers);
  EXPECT_EQ(answers, (MediaAnswers{true, true, {}}));
  EXPECT_EQ(ids_of(step.settled, true), (Ids{1, 2, 4}));
  EXPECT_TRUE(ids_of(step.settled, false).empty());
  ASSERT_TRUE(step.next);
  EXPECT_EQ(step.next->id, 3u);
  EXPECT_EQ(step.next->kind, K::Screen);

  step = prompts.answer(false, answers);
  EXPECT_EQ(answers, (MediaAnswers{true, true, false}));
  EXPECT_EQ(ids_of(step.settled, false), (Ids{3}));
  EXPECT_FALSE(step.next);
  EXPECT_FALSE(prompts.question_open());
}

TEST(PermissionPrompts, ADenialCoversEveryRequestNamingTheDevice) {
  PermissionPrompts prompts;
  MediaAnswers answers;
  ASSERT_TRUE(prompts.ask(1, K::Microphone).next);
  prompts.ask(2, K::CameraAndMicrophone);  // denied with the microphone
  prompts.ask(3, K::Camera);               // still unanswered
  auto step = prompts.answer(false, answers);
  EXPECT_EQ(ids_of(step.settled, false), (Ids{1, 2}));
  ASSERT_TRUE(step.next);
  EXPECT_EQ(step.next->id, 3u);
}

TEST(PermissionPrompts, AWindowGoneDeniesEverythingPending) {
  PermissionPrompts prompts;
  MediaAnswers answers;
  prompts.ask(7, K::Camera);
  prompts.ask(8, K::Screen);
  EXPECT_EQ(prompts.deny_all(), (Ids{7, 8}));
  EXPECT_FALSE(prompts.question_open());
  // Nothing was remembered, and the next request is shown at once.
  EXPECT_EQ(answers, MediaAnswers{});
  EXPECT_TRUE(prompts.answer(true, answers).settled.empty());
  EXPECT_TRUE(prompts.ask(9, K::Camera).next);
}

TEST(PermissionPrompts, RequestsOfOneKindShareOneQuestionUpToACap) {
  PermissionPrompts prompts;
  MediaAnswers answers;
  const auto cap = PermissionPrompts::kMaxRequestsPerQuestion;
  ASSERT_TRUE(prompts.ask(1, K::Camera).next);
  ASSERT_EQ(prompts.ask(2, K::Screen), Waits());
  Ids joined{1};
  for (PermissionPrompts::Id id = 100; joined.size() < cap; ++id) {
    // Waiting behind the open question or the waiting one, never a new one.
    ASSERT_EQ(prompts.ask(id, K::Camera), Waits()) << id;
    joined.push_back(id);
  }
  Ids screen{2};
  for (PermissionPrompts::Id id = 200; screen.size() < cap; ++id) {
    ASSERT_EQ(prompts.ask(id, K::Screen), Waits()) << id;
    screen.push_back(id);
  }
  // A full question denies at once what comes on top, and nothing else.
  auto over = prompts.ask(999, K::Camera);
  EXPECT_EQ(ids_of(over.settled, false), (Ids{999}));
  EXPECT_FALSE(over.next);
  EXPECT_EQ(ids_of(prompts.ask(998, K::Screen).settled, false), (Ids{998}));

  auto step = prompts.answer(true, answers);
  EXPECT_EQ(ids_of(step.settled, true), joined);
  ASSERT_TRUE(step.next);
  EXPECT_EQ(step.next->id, 2u);
  EXPECT_EQ(step.next->kind, K::Screen);
  step = prompts.answer(false, answers);
  EXPECT_EQ(ids_of(step.settled, false), screen);
  EXPECT_FALSE(step.next);
  // The cap counts what waits now, not what ever asked.
  EXPECT_TRUE(prompts.ask(1000, K::Microphone).next);
}

TEST(PermissionPrompts, ADismissalDeniesItsDevicesForTheDocumentOnly) {
  PermissionPrompts prompts;
  ASSERT_TRUE(prompts.ask(1, K::CameraAndMicrophone).next);
  prompts.ask(2, K::Camera);  // denied with the dismissal
  prompts.ask(3, K::Screen);  // another device: still asked
  auto step = prompts.dismiss();
  EXPECT_EQ(ids_of(step.settled, false), (Ids{1, 2}));
  EXPECT_TRUE(ids_of(step.settled, true).empty());
  ASSERT_TRUE(step.next);
  EXPECT_EQ(step.next->id, 3u);

  // The page asking again in a loop gets denials, never a question.
  for (PermissionPrompts::Id id = 10; id < 20; ++id) {
    for (K kind : {K::Camera, K::Microphone, K::CameraAndMicrophone}) {
      auto again = prompts.ask(id, kind);
      EXPECT_EQ(ids_of(again.settled, false), (Ids{id}));
      EXPECT_FALSE(again.next);
    }
  }
  // The screen question is still the open one, and an answer to it is
  // remembered as any answer is; the dismissal is not.
  MediaAnswers answers;
  step = prompts.answer(true, answers);
  EXPECT_EQ(ids_of(step.settled, true), (Ids{3}));
  EXPECT_EQ(answers, (MediaAnswers{{}, {}, true}));

  // A new document asks again, and denies what the old one left waiting.
  ASSERT_TRUE(prompts.dismiss().settled.empty());
  EXPECT_TRUE(prompts.new_document().empty());
  ASSERT_TRUE(prompts.ask(30, K::Camera).next);
  prompts.ask(31, K::Microphone);
  EXPECT_EQ(prompts.new_document(), (Ids{30, 31}));
  EXPECT_FALSE(prompts.question_open());
  EXPECT_TRUE(prompts.ask(32, K::Camera).next);
}

TEST(PermissionPrompts, ADismissalDecidesWhatWaitsBehindAnotherQuestion) {
  PermissionPrompts prompts;
  MediaAnswers answers;
  ASSERT_TRUE(prompts.ask(1, K::Microphone).next);
  prompts.ask(2, K::Screen);
  prompts.ask(3, K::CameraAndMicrophone);
  auto step = prompts.dismiss();
  // The microphone is refused for this document, so camera and microphone
  // together are too, without a question; the screen comes next.
  EXPECT_EQ(ids_of(step.settled, false), (Ids{1, 3}));
  ASSERT_TRUE(step.next);
  EXPECT_EQ(step.next->kind, K::Screen);
  step = prompts.answer(true, answers);
  EXPECT_EQ(ids_of(step.settled, true), (Ids{2}));
  EXPECT_FALSE(step.next);
  EXPECT_EQ(answers, (MediaAnswers{{}, {}, true}));
}

}  // namespace
}  // namespace brisquel
