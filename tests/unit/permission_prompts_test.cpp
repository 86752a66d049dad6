#include "core/web/permission_prompts.h"

#include <gtest/gtest.h>

#include <vector>

namespace brisquel {
namespace {

using K = PermissionKind;
using Ids = std::vector<PermissionPrompts::Id>;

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
  auto first = prompts.ask(1, K::CameraAndMicrophone);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->id, 1u);
  EXPECT_FALSE(prompts.ask(2, K::Camera));      // covered by the open question
  EXPECT_FALSE(prompts.ask(3, K::Screen));      // another device: asked next
  EXPECT_FALSE(prompts.ask(4, K::Microphone));  // covered as well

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
  ASSERT_TRUE(prompts.ask(1, K::Microphone));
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
  EXPECT_TRUE(prompts.ask(9, K::Camera));
}

}  // namespace
}  // namespace brisquel
