// Permission questions driven through the content view's description, as
// the adapter reports requests and answers, over the fake platform: what is
// asked, settled and remembered across runs.
#include "core/app/page_permissions.h"

#include <gtest/gtest.h>

#include "client_run.h"

namespace brisquel {
namespace {

using Settled = std::vector<std::pair<std::uint64_t, bool>>;

struct PermissionRun : testing::ClientRun {
  using ClientRun::ClientRun;
  void request(std::uint64_t id, PermissionKind kind,
               const std::string& document = "https://brisquel.test/call", bool visible = true) {
    view().on_permission_request(PermissionAsked{id, kind, document, visible});
  }
  void answer(QuestionAnswer a) {
    platform.question_open = false;
    view().on_question_answered(a);
  }
};

class PagePermissions : public ::testing::Test {
 protected:
  testing::ScratchConfig config;
};

TEST_F(PagePermissions, AnAnswerIsRememberedAndTheNextRunIsNotAsked) {
  {
    PermissionRun first(config);
    ASSERT_TRUE(first.started);
    first.request(1, PermissionKind::Camera);
    ASSERT_EQ(first.platform.questions.size(), 1u);
    EXPECT_EQ(first.platform.questions[0],
              (QuestionSpec{"Allow access?", first.platform.questions[0].text, "Deny", "Allow"}));
    EXPECT_NE(first.platform.questions[0].text.find("brisquel.test"), std::string::npos);
    EXPECT_TRUE(first.platform.settled.empty());  // waits for the user
    first.answer(QuestionAnswer::Allow);
    EXPECT_EQ(first.platform.settled, (Settled{{1, true}}));
    EXPECT_EQ(config.read("permissions.json"), "{\n  \"camera\": \"allow\"\n}\n");
    // The same run asks no more either.
    first.request(2, PermissionKind::Camera);
    EXPECT_EQ(first.platform.settled, (Settled{{1, true}, {2, true}}));
    EXPECT_EQ(first.platform.questions.size(), 1u);
  }
  PermissionRun second(config);
  second.request(7, PermissionKind::Camera);
  EXPECT_EQ(second.platform.settled, (Settled{{7, true}}));
  EXPECT_TRUE(second.platform.questions.empty());
  // A device not answered yet is asked about, and the answer covers every
  // device the question named.
  second.request(8, PermissionKind::CameraAndMicrophone);
  EXPECT_EQ(second.platform.questions.size(), 1u);
  second.answer(QuestionAnswer::Deny);
  EXPECT_EQ(second.platform.settled, (Settled{{7, true}, {8, false}}));
  EXPECT_EQ(config.read("permissions.json"),
            "{\n  \"camera\": \"deny\",\n  \"microphone\": \"deny\"\n}\n");
}

TEST_F(PagePermissions, ADismissalDeniesForTheDocumentWithoutRemembering) {
  PermissionRun run(config);
  run.request(1, PermissionKind::Microphone);
  run.answer(QuestionAnswer::Dismissed);
  EXPECT_EQ(run.platform.settled, (Settled{{1, false}}));
  EXPECT_FALSE(std::filesystem::exists(config.dir() / "permissions.json"));
  // The page cannot bring the question back in a loop...
  run.request(2, PermissionKind::Microphone);
  EXPECT_EQ(run.platform.settled, (Settled{{1, false}, {2, false}}));
  EXPECT_EQ(run.platform.questions.size(), 1u);
  // ...but a new document asks again.
  run.view().on_document_gone();
  run.request(3, PermissionKind::Microphone);
  EXPECT_EQ(run.platform.questions.size(), 2u);
}

TEST_F(PagePermissions, ADocumentGoneTakesItsQuestionDownAndDeniesWhatWaits) {
  PermissionRun run(config);
  run.request(1, PermissionKind::Camera);
  run.request(2, PermissionKind::Screen);  // waits behind the camera's question
  ASSERT_TRUE(run.platform.question_open);
  run.platform.calls.clear();
  run.view().on_document_gone();
  EXPECT_FALSE(run.platform.question_open);
  EXPECT_EQ(run.platform.calls, (std::vector<std::string>{"close_question content",
                                                          "deny content 1", "deny content 2"}));
  EXPECT_FALSE(std::filesystem::exists(config.dir() / "permissions.json"));
}

TEST_F(PagePermissions, AQuestionGoneWithItsWindowDeniesEverythingPending) {
  PermissionRun run(config);
  run.request(1, PermissionKind::Camera);
  run.request(2, PermissionKind::Screen);
  run.answer(QuestionAnswer::Gone);
  EXPECT_EQ(run.platform.settled, (Settled{{1, false}, {2, false}}));
  EXPECT_EQ(run.platform.questions.size(), 1u);  // the screen's question never came up
}

TEST_F(PagePermissions, WhatIsNeverAskedIsSettledAtOnce) {
  config.write("permissions.json", "{\"camera\": \"allow\"}");
  struct Case {
    PermissionKind kind;
    const char* document;
    bool visible;
  };
  const Case refused[] = {
      {PermissionKind::Geolocation, "https://brisquel.test/", true},
      {PermissionKind::Notification, "https://brisquel.test/", true},
      {PermissionKind::Camera, "https://elsewhere.test/", true},  // not the service
      {PermissionKind::Camera, "brisquel://localhost/", true},    // a packaged page
      {PermissionKind::Camera, "https://brisquel.test/", false},  // a hidden window
  };
  PermissionRun run(config);
  std::uint64_t id = 0;
  for (const Case& c : refused) run.request(++id, c.kind, c.document, c.visible);
  EXPECT_EQ(run.platform.settled.size(), id);
  for (const auto& [settled_id, allowed] : run.platform.settled) {
    EXPECT_FALSE(allowed) << settled_id;
  }
  EXPECT_TRUE(run.platform.questions.empty());
}

}  // namespace
}  // namespace brisquel
