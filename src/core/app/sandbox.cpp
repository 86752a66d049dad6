// The decision about the web process's sandbox; see sandbox.h.
#include "core/app/sandbox.h"

namespace brisquel {

SandboxDecision decide_sandbox(const Environment& env, SandboxProbe& probe) {
  // The engine turns its sandbox off for any value but "0" (empty included):
  // whenever it does, the client must know, or it would run unprotected
  // without a word.
  if (auto word = env.get(std::string(kSandboxOptOut)); word && *word != "0") {
    return {SandboxVerdict::OffByUser};
  }
  const auto bwrap = probe.find_bubblewrap();
  if (!bwrap) return {SandboxVerdict::Impossible, SandboxCause::NoBubblewrap};
  if (Status tried = probe.try_bubblewrap(*bwrap); !tried) {
    return {SandboxVerdict::Impossible, SandboxCause::NamespacesRefused, tried.reason()};
  }
  return {SandboxVerdict::On};
}

std::string sandbox_refusal_reason(const SandboxDecision& decision) {
  std::string reason = "the web content sandbox cannot be set up: ";
  switch (decision.cause) {
    case SandboxCause::NoBubblewrap:
      return reason + "bubblewrap (bwrap) is not on PATH";
    case SandboxCause::NamespacesRefused:
      reason += "the system refused the namespaces it needs";
      if (!decision.detail.empty()) reason += " (" + decision.detail + ")";
      return reason;
    case SandboxCause::None:
      break;
  }
  return reason + "unknown cause";
}

std::string sandbox_refusal_advice(const SandboxDecision& decision) {
  const std::string remedy =
      decision.cause == SandboxCause::NoBubblewrap
          ? "Install bubblewrap"
          : "Allow user namespaces (sysctl kernel.unprivileged_userns_clone=1 "
            "and user.max_user_namespaces above 0)";
  return remedy + ", or set " + std::string(kSandboxOptOut) +
         "=1 to show web content without the sandbox, at your own risk.";
}

}  // namespace brisquel
