// The start's gates driven through a fake machine: what each gate asks of
// it, in which order, and what it answers the adapter to log, say or show.
#include "core/app/start_gates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/texts/sandbox_texts.h"
#include "fake_environment.h"
#include "scratch_dir.h"

namespace brisquel {
namespace {

using testing::environment_of;

class FakeStartProbe : public StartProbe {
 public:
  // An empty string still counts as a refusal, since only nullopt lets registration succeed; the
  // "refused without a word" case relies on that.
  std::optional<std::string> refused_registration;  // set: registering fails so
  bool connected = true;
  std::string bus_error;
  // Each method appends here before it answers, so a test can compare both which questions were
  // asked and their order.
  std::vector<std::string> asked;

  std::string default_base_directory(const std::string& variable) override {
    asked.push_back("default " + variable);
    // The variable's name is part of the answer, so a warning that paired one variable with
    // another's default would not match.
    return "/home/u/default-for-" + variable;
  }
  Status register_on_session_bus() override {
    asked.push_back("register");
    if (refused_registration) return fail(*refused_registration);
    return {};
  }
  bool has_bus_connection() override {
    asked.push_back("connection");
    return connected;
  }
  std::string session_bus_error() override {
    asked.push_back("bus error");
    return bus_error;
  }
};

// As constructed, this stands for a machine where bubblewrap is found and works. Resetting bwrap
// makes it missing, and setting refusal makes the trial run fail with that text.
class FakeSandboxProbe : public SandboxProbe {
 public:
  std::optional<std::string> bwrap = "/usr/bin/bwrap";
  std::optional<std::string> refusal;
  std::optional<std::string> find_bubblewrap() override { return bwrap; }
  Status try_bubblewrap(const std::string&) override {
    if (refusal) return fail(*refusal);
    return {};
  }
};

TEST(StartGates, OnlyTheEngineUnusableConfigDataAndCacheBasesFallBack) {
  testing::ScratchDir dir;
  // A regular file cannot hold directories, so neither it nor a path below it can serve as a base
  // directory. That gives two unusable values without depending on permissions, which would not
  // stop a test run as root.
  testing::write_bytes(dir.path() / "file", "x");
  const std::string file = dir.str() + "/file";
  FakeStartProbe probe;
  const auto warnings = use_default_engine_directories(
      environment_of({{"XDG_CONFIG_HOME", dir.str()},  // usable
                      {"XDG_DATA_HOME", file},
                      {"XDG_CACHE_HOME", file + "/below"},
                      {"XDG_STATE_HOME", file},  // the engine binds nothing there
                      {"HOME", dir.str()}}),
      probe);
  // Defaults are asked for only where one is needed: the config base is usable and the state base
  // is not considered, although it points at the same file as the data base.
  EXPECT_EQ(probe.asked,
            (std::vector<std::string>{"default XDG_DATA_HOME", "default XDG_CACHE_HOME"}));
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "XDG_DATA_HOME (" + file +
                              ") cannot hold directories; the web engine uses "
                              "/home/u/default-for-XDG_DATA_HOME",
                          "XDG_CACHE_HOME (" + file +
                              "/below) cannot hold directories; the web engine uses "
                              "/home/u/default-for-XDG_CACHE_HOME",
                      }));
}

TEST(StartGates, NoSessionBusIsAFailureToStart) {
  // The failure is the expected reason, or nullopt where the start may go on. The asked list also
  // shows where the gate stops: a refused registration ends it at once, and the bus's own error is
  // fetched only when the connection is absent.
  struct Case {
    const char* what;
    std::optional<std::string> refused_registration;
    bool connected;
    std::string bus_error;
    std::optional<std::string> failure;
    std::vector<std::string> asked;
  };
  const Case cases[] = {
      {"registered", std::nullopt, true, "", std::nullopt, {"register", "connection"}},
      {"registration refused",
       "Cannot autolaunch D-Bus without X11 $DISPLAY",
       true,
       "",
       "Cannot autolaunch D-Bus without X11 $DISPLAY",
       {"register"}},
      {"refused without a word", "", true, "", "no session bus", {"register"}},
      // GLib then runs as one instance among many: the bus's own error says why.
      {"registered without a bus",
       std::nullopt,
       false,
       "Could not connect: No such file or directory",
       "Could not connect: No such file or directory",
       {"register", "connection", "bus error"}},
      {"no bus and no word",
       std::nullopt,
       false,
       "",
       "no session bus",
       {"register", "connection", "bus error"}},
  };
  for (const Case& c : cases) {
    // A new probe for each case keeps the record of questions from carrying over into the next
    // comparison.
    FakeStartProbe probe;
    probe.refused_registration = c.refused_registration;
    probe.connected = c.connected;
    probe.bus_error = c.bus_error;
    const Status bus = require_session_bus(probe);
    EXPECT_EQ(static_cast<bool>(bus), !c.failure) << c.what;
    // The reason is read only when the gate really failed; a wrong success has already been
    // reported by the check before.
    if (c.failure && !bus) EXPECT_EQ(bus.reason(), *c.failure) << c.what;
    EXPECT_EQ(probe.asked, c.asked) << c.what;
  }
}

TEST(StartGates, SandboxGateWarnsOrRefusesInTheUsersLanguage) {
  FakeSandboxProbe on;
  EXPECT_EQ(sandbox_gate(environment_of({}), on), SandboxGate{});

  // Bubblewrap is missing here, which would refuse the start without the opt-out. With it, the
  // gate only warns, and the warning is the same constant even under a German locale.
  FakeSandboxProbe unused;
  unused.bwrap.reset();
  const SandboxGate off = sandbox_gate(
      environment_of({{std::string(kSandboxOptOut), "1"}, {"LANG", "de_DE.UTF-8"}}), unused);
  EXPECT_EQ(off.warning, std::string(kSandboxOffWarning));
  EXPECT_FALSE(off.refusal);

  FakeSandboxProbe refusing;
  refusing.refusal = "bwrap: No permissions to create a new namespace";
  const SandboxGate refused = sandbox_gate(environment_of({{"LANG", "de_DE.UTF-8"}}), refusing);
  EXPECT_FALSE(refused.warning);
  // This must be an ASSERT, because the lines after it dereference the optional.
  ASSERT_TRUE(refused.refusal);
  const SandboxTexts& german = sandbox_texts_for(Language::German);
  EXPECT_EQ(refused.refusal->title, german.title);
  // The body is the translated cause, a blank line, then the system's own words untranslated. The
  // reason checked further down is English in spite of the German locale.
  EXPECT_EQ(refused.refusal->body, std::string(german.namespaces_refused) +
                                       "\n\nDetails: bwrap: No permissions to create a new "
                                       "namespace");
  EXPECT_EQ(refused.refusal->close, german.close);
  EXPECT_EQ(refused.refusal->reason,
            "the web content sandbox cannot be set up: the system refused the namespaces it "
            "needs (bwrap: No permissions to create a new namespace)");
  EXPECT_NE(refused.refusal->advice.find("Allow user namespaces"), std::string::npos);

  FakeSandboxProbe missing;
  missing.bwrap.reset();
  const SandboxGate no_bwrap = sandbox_gate(environment_of({{"LANG", "tr_TR.UTF-8"}}), missing);
  ASSERT_TRUE(no_bwrap.refusal);
  // No detail from the system: the body is the cause alone.
  EXPECT_EQ(no_bwrap.refusal->body, sandbox_texts_for(Language::Turkish).no_bubblewrap);
  EXPECT_EQ(no_bwrap.refusal->title, sandbox_texts_for(Language::Turkish).title);
}

}  // namespace
}  // namespace brisquel
