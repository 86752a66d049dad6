// The start's gates; see start_gates.h.
#include "core/app/start_gates.h"

#include "core/base/base_directory_variables.h"
#include "core/texts/sandbox_texts.h"

namespace brisquel {

// Turns what the probes find out into warnings to log, a failure to start, or a translated refusal
// dialog. The functions share no state: each takes its probe, asks it in a fixed order and returns
// a value for the caller to act on.
std::vector<std::string> use_default_engine_directories(const Environment& env, StartProbe& probe) {
  std::vector<std::string> warnings;
  for (const auto& variable : unusable_base_directory_variables(env)) {
    if (variable.scope != UnusableVariable::Scope::Engine) continue;
    if (variable.name != "XDG_CONFIG_HOME" && variable.name != "XDG_DATA_HOME" &&
        variable.name != "XDG_CACHE_HOME") {
      continue;
    }
    const std::string used = probe.default_base_directory(variable.name);
    warnings.push_back(variable.name + " (" + variable.value + ") " + variable.why +
                       "; the web engine uses " + used);
  }
  return warnings;
}

Status require_session_bus(StartProbe& probe) {
  auto said = [](std::string text) { return text.empty() ? "no session bus" : text; };
  // The bus is asked about its connection only after registering succeeded, because registration
  // can succeed without one. An empty reason becomes "no session bus", so the failure has a text.
  if (Status registered = probe.register_on_session_bus(); !registered) {
    return fail(said(registered.reason()));
  }
  if (!probe.has_bus_connection()) return fail(said(probe.session_bus_error()));
  return {};
}

SandboxGate sandbox_gate(const Environment& env, SandboxProbe& probe) {
  const SandboxDecision decision = decide_sandbox(env, probe);
  switch (decision.verdict) {
    case SandboxVerdict::On:
      // Neither warning nor refusal: the start goes on without a word.
      return {};
    case SandboxVerdict::OffByUser:
      return {std::string(kSandboxOffWarning), std::nullopt};
    case SandboxVerdict::Impossible:
      break;
  }
  // Reached only for Impossible. Title, body and close follow the user's language, while reason
  // and advice stay English for standard error.
  const SandboxTexts& texts = sandbox_texts_for(pick_language(env));
  SandboxRefusal refusal;
  refusal.reason = sandbox_refusal_reason(decision);
  refusal.advice = sandbox_refusal_advice(decision);
  refusal.title = texts.title;
  refusal.body = sandbox_cause_text(texts, decision.cause);
  if (!decision.detail.empty()) {
    refusal.body += "\n\n" + std::string(texts.details) + " " + decision.detail;
  }
  refusal.close = texts.close;
  return {std::nullopt, std::move(refusal)};
}

}  // namespace brisquel
