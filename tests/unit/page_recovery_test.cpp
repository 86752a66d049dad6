// The offline recovery of the content view driven through its description,
// as the adapter reports loads and signals, over the fake platform: the
// offline page drawn by the application, shown, and left when a retry
// brings the service back.
#include "core/app/page_recovery.h"

#include <gtest/gtest.h>

#include <optional>

#include "client_run.h"
#include "core/app/title_bar.h"

namespace brisquel {
namespace {

using namespace std::chrono_literals;
using Kind = RecoveryRequest::Kind;

const std::string kHome = "https://brisquel.test/";
const std::string kInbox = "https://brisquel.test/inbox";

class PageRecovery : public ::testing::Test {
 protected:
  PageRecovery() : run(config, [this] { return now; }) {
    EXPECT_TRUE(run.started);
    report(RecoveryEvent::Kind::NetworkChanged, 0, "", true);
    report(RecoveryEvent::Kind::VisibilityChanged, 0, "", true);
  }

  RecoveryAnswer report(RecoveryEvent::Kind kind, unsigned serial = 0, std::string address = "",
                        bool on = false, int status = 0) {
    RecoveryEvent e;
    e.kind = kind;
    e.serial = serial;
    e.address = std::move(address);
    e.on = on;
    e.status = status;
    return report(e);
  }
  // Reports an event as the adapter does and keeps what it asks for.
  RecoveryAnswer report(const RecoveryEvent& e) {
    RecoveryAnswer answer = run.view().on_recovery(e);
    for (const RecoveryRequest& q : answer.requests) {
      if (q.kind == Kind::ShowOfflinePage) offline = q;
      if (q.kind == Kind::Load) load = q.address;
      if (q.kind == Kind::ArmTimer) timer = q.delay;
      if (q.kind == Kind::CancelTimer) timer.reset();
    }
    shown = answer.offline_page_shown;
    return answer;
  }
  // One load of the engine, numbered as the adapter numbers them.
  void page_loads(const std::string& address, int status) {
    report(RecoveryEvent::Kind::LoadStarted, ++serial, address);
    report(RecoveryEvent::Kind::LoadCommitted, serial, "", false, status);
    report(RecoveryEvent::Kind::LoadFinished, serial);
  }
  bool load_fails(const std::string& address, LoadFailure failure, const std::string& why) {
    report(RecoveryEvent::Kind::LoadStarted, ++serial, address);
    RecoveryEvent e;
    e.kind = RecoveryEvent::Kind::LoadFailed;
    e.serial = serial;
    e.address = address;
    e.failure = failure;
    e.reason = why;
    return report(e).handled;
  }

  std::chrono::steady_clock::time_point now{};
  testing::ScratchConfig config;
  testing::ClientRun run;
  unsigned serial = 0;
  std::optional<RecoveryRequest> offline;
  std::optional<std::string> load;
  std::optional<std::chrono::milliseconds> timer;
  bool shown = false;
};

TEST_F(PageRecovery, TheOfflinePageIsShownInTheSitesColoursAndLeftWhenARetrySucceeds) {
  title_bar_theme_report(run.app, true, "#102030");
  page_loads(kHome, 200);
  ASSERT_TRUE(load_fails(kInbox, LoadFailure::NoRoute, "No route to host"));
  ASSERT_TRUE(offline);
  EXPECT_EQ(offline->address, kInbox);
  EXPECT_NE(offline->html.find("brisquel can\u2019t be reached"), std::string::npos);
  EXPECT_NE(offline->html.find("#102030"), std::string::npos);
  // The engine draws it under the failed address: page calls are refused there.
  page_loads(kInbox, 0);
  EXPECT_TRUE(shown);
  EXPECT_EQ(timer, 2s);
  EXPECT_FALSE(load);

  now += 2s;
  report(RecoveryEvent::Kind::RetryTimerFired);
  EXPECT_EQ(load, kInbox);
  page_loads(kInbox, 200);
  EXPECT_FALSE(shown);
}

TEST_F(PageRecovery, TheEnginesOwnErrorsKeepTheEnginesPage) {
  page_loads(kHome, 200);
  EXPECT_FALSE(load_fails(kInbox, LoadFailure::Policy, "refused by policy"));
  EXPECT_FALSE(offline);
  EXPECT_FALSE(shown);
}

}  // namespace
}  // namespace brisquel
