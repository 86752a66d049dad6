// Whether the web process can run in the engine's sandbox (bubblewrap:
// its own mount, PID and, for an ordinary user, user namespace, and a seccomp
// filter). The client never shows web content without it unless the user said
// so with the engine's own switch; where it cannot be set up the client
// refuses to start and names the cause. The adapter probes the machine; the
// decision is made here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/base/files.h"
#include "core/base/result.h"

namespace brisquel {

// The engine's switch: set to anything but "0", the user's explicit word to
// run web content without the sandbox. The engine reads it itself.
inline constexpr std::string_view kSandboxOptOut = "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS";

// What the adapter finds out about the machine.
class SandboxProbe {
 public:
  virtual ~SandboxProbe() = default;
  // The bubblewrap executable on PATH, or nothing.
  virtual std::optional<std::string> find_bubblewrap() = 0;
  // Runs it once the way the engine needs it (new mount and PID namespaces,
  // and a user namespace when not root); the failure says what refused.
  virtual Status try_bubblewrap(const std::string& executable) = 0;
};

enum class SandboxVerdict {
  On,          // the web process runs in the sandbox
  OffByUser,   // the user's opt-out: the engine runs it without, with a warning
  Impossible,  // the client refuses to start
};

enum class SandboxCause {
  None,
  NoBubblewrap,       // no bwrap on PATH
  NamespacesRefused,  // bwrap is there but could not set up the namespaces
};

struct SandboxDecision {
  SandboxVerdict verdict = SandboxVerdict::On;
  SandboxCause cause = SandboxCause::None;
  std::string detail;  // what refused, in the system's words (NamespacesRefused)
  bool operator==(const SandboxDecision&) const = default;
};

// The opt-out counts exactly as the engine counts it; "0" leaves the sandbox
// on and the machine is probed. The probe runs bubblewrap only when it was
// found.
SandboxDecision decide_sandbox(const Environment& env, SandboxProbe& probe);

// The cause in one line of English for standard error, e.g. "the web content
// sandbox cannot be set up: bubblewrap (bwrap) is not on PATH".
std::string sandbox_refusal_reason(const SandboxDecision& decision);

// What the user can do about it, for standard error after the reason.
std::string sandbox_refusal_advice(const SandboxDecision& decision);

// The warning logged once when the user turned the sandbox off.
inline constexpr std::string_view kSandboxOffWarning =
    "web content runs without the engine's sandbox: WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS "
    "is set";

}  // namespace brisquel
