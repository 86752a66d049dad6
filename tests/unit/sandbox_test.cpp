// The decision about the web content sandbox against a fake machine, and the
// refusal's texts.
#include "core/app/sandbox.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/base/utf8.h"
#include "core/texts/sandbox_texts.h"
#include "fake_environment.h"

namespace brisquel {
namespace {

using testing::environment;

// A machine with or without bwrap, whose bwrap works or fails, and a record
// of what the decision asked of it.
class FakeProbe : public SandboxProbe {
 public:
  // Empty means that no bwrap is found.
  std::optional<std::string> bwrap;
  std::optional<std::string> refusal;  // set: running bwrap fails with this
  // Calls in the order they were made, so a test can check what ran and also that nothing did.
  std::vector<std::string> asked;

  std::optional<std::string> find_bubblewrap() override {
    asked.push_back("find");
    return bwrap;
  }
  Status try_bubblewrap(const std::string& executable) override {
    // Recorded before the refusal is returned, so a failed run shows up in the list too.
    asked.push_back("run " + executable);
    if (refusal) return fail(*refusal);
    return {};
  }
};

// A sample of bwrap's own error output; the decision and the refusal text must both carry it
// unchanged.
constexpr char kUserns[] =
    "bwrap: No permissions to creating new namespace, likely because the kernel does not allow "
    "non-privileged user namespaces.";

// One row of the decision table. Empty braces in the bwrap or refusal column mean "not installed"
// or "runs without error".
struct MachineCase {
  const char* name;
  std::map<std::string, std::string> env;
  std::optional<std::string> bwrap;
  std::optional<std::string> refusal;
  // Rows may leave out the cause and detail; those members then keep their default values and are
  // compared as such.
  SandboxDecision expected;
  // The exact calls expected, in order; an empty list requires that the probe was left alone.
  std::vector<std::string> asked;
};

TEST(Sandbox, DecidesFromTheMachineAndTheUsersWord) {
  using V = SandboxVerdict;
  using C = SandboxCause;
  const std::string opt_out(kSandboxOptOut);
  const std::vector<MachineCase> cases = {
      {"works", {}, "/usr/bin/bwrap", {}, {V::On}, {"find", "run /usr/bin/bwrap"}},
      {"bwrap elsewhere on PATH is the one run",
       {},
       "/opt/bin/bwrap",
       {},
       {V::On},
       {"find", "run /opt/bin/bwrap"}},
      {"no bwrap", {}, {}, {}, {V::Impossible, C::NoBubblewrap}, {"find"}},
      {"namespaces refused",
       {},
       "/usr/bin/bwrap",
       kUserns,
       {V::Impossible, C::NamespacesRefused, kUserns},
       {"find", "run /usr/bin/bwrap"}},
      // The user's word spares the probe: nothing is looked for or run.
      {"opted out without bwrap", {{opt_out, "1"}}, {}, {}, {V::OffByUser}, {}},
      {"opted out where namespaces are refused",
       {{opt_out, "1"}},
       "/usr/bin/bwrap",
       kUserns,
       {V::OffByUser},
       {}},
      // The engine turns it off for any value but "0", so the client does too.
      {"yes is an opt-out", {{opt_out, "yes"}}, {}, {}, {V::OffByUser}, {}},
      {"empty is an opt-out", {{opt_out, ""}}, {}, {}, {V::OffByUser}, {}},
      {"0 is no opt-out", {{opt_out, "0"}}, {}, {}, {V::Impossible, C::NoBubblewrap}, {"find"}},
      {"0 with refused namespaces",
       {{opt_out, "0"}},
       "/usr/bin/bwrap",
       kUserns,
       {V::Impossible, C::NamespacesRefused, kUserns},
       {"find", "run /usr/bin/bwrap"}},
      {"the old switch is no opt-out",
       {{"WEBKIT_FORCE_SANDBOX", "0"}},
       {},
       {},
       {V::Impossible, C::NoBubblewrap},
       {"find"}},
  };
  for (const MachineCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new probe for each row, or the calls recorded for one row would be counted in the next.
    FakeProbe probe;
    probe.bwrap = c.bwrap;
    probe.refusal = c.refusal;
    EXPECT_EQ(decide_sandbox(environment(c.env), probe), c.expected);
    // Compared after the decision, since decide_sandbox() is what fills the list.
    EXPECT_EQ(probe.asked, c.asked);
  }
}

TEST(Sandbox, RefusalNamesTheCauseAndTheWayOut) {
  const SandboxDecision missing{SandboxVerdict::Impossible, SandboxCause::NoBubblewrap};
  EXPECT_EQ(sandbox_refusal_reason(missing),
            "the web content sandbox cannot be set up: bubblewrap (bwrap) is not on PATH");
  // This cause carries bwrap's message as a third member, which the reason puts in parentheses at
  // its end; the missing-program reason has no such part.
  const SandboxDecision refused{SandboxVerdict::Impossible, SandboxCause::NamespacesRefused,
                                kUserns};
  EXPECT_EQ(sandbox_refusal_reason(refused),
            std::string("the web content sandbox cannot be set up: the system refused the "
                        "namespaces it needs (") +
                kUserns + ")");
  // Both causes must mention the variable that turns the sandbox off, whatever other remedy they
  // give.
  for (const auto& d : {missing, refused}) {
    EXPECT_NE(sandbox_refusal_advice(d).find("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1"),
              std::string::npos);
  }
  // rfind with position 0 matches only at the start, so a result of 0 means "begins with". Each
  // cause has to open with its own remedy.
  EXPECT_EQ(sandbox_refusal_advice(missing).rfind("Install bubblewrap", 0), 0u);
  EXPECT_EQ(sandbox_refusal_advice(refused).rfind("Allow user namespaces", 0), 0u);
}

TEST(SandboxTexts, EveryLanguageSaysEachCause) {
  const Language all[] = {Language::English, Language::German,  Language::French,
                          Language::Spanish, Language::Italian, Language::Turkish};
  // Sets drop duplicates, so their sizes at the end show whether two languages share a text, as
  // they would after a copy left untranslated. They hold views, so the texts must outlive the
  // loop.
  std::set<std::string_view> titles, causes;
  for (Language language : all) {
    const SandboxTexts& t = sandbox_texts_for(language);
    for (std::string_view field :
         {t.title, t.no_bubblewrap, t.namespaces_refused, t.details, t.close}) {
      EXPECT_FALSE(field.empty());
      EXPECT_TRUE(utf8::is_valid(field));
      // The straight apostrophe is barred in every field, so French or Italian elisions need the
      // typographic one. The name may appear only in lower case.
      EXPECT_EQ(field.find('\''), std::string_view::npos) << field;
      EXPECT_EQ(field.find("Brisquel"), std::string_view::npos) << field;
    }
    EXPECT_NE(t.title.find("brisquel"), std::string_view::npos);
    // The missing program is named as the package and the command are.
    EXPECT_NE(t.no_bubblewrap.find("bubblewrap"), std::string_view::npos) << t.no_bubblewrap;
    EXPECT_NE(t.no_bubblewrap.find("bwrap"), std::string_view::npos) << t.no_bubblewrap;
    // Ties each cause to its own field; swapped texts would pass the checks above for the second
    // cause but fail here.
    EXPECT_EQ(sandbox_cause_text(t, SandboxCause::NoBubblewrap), t.no_bubblewrap);
    EXPECT_EQ(sandbox_cause_text(t, SandboxCause::NamespacesRefused), t.namespaces_refused);
    titles.insert(t.title);
    causes.insert(t.no_bubblewrap);
    causes.insert(t.namespaces_refused);
  }
  EXPECT_EQ(titles.size(), std::size(all));
  // Two causes in six languages make 12 different texts; one shared between languages or causes
  // would leave 11.
  EXPECT_EQ(causes.size(), 2 * std::size(all));
  // French sets a no-break space before a colon. Written as escapes, it cannot be mistaken for a
  // plain space.
  EXPECT_EQ(sandbox_texts_for(Language::French).details, "D\xC3\xA9tails\xC2\xA0:");
}

}  // namespace
}  // namespace brisquel
