// The gates a start passes before the client's logic runs: base directories
// the web engine cannot use fall back to GLib's default, a session bus is
// required, and web content never runs outside the engine's sandbox unless
// the user said so. The adapter probes the machine; the decisions and their
// texts are made here, in the order the adapter asks.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/app/sandbox.h"
#include "core/base/files.h"
#include "core/base/result.h"

namespace brisquel {

// What the adapter finds out about the machine before the start.
class StartProbe {
 public:
  virtual ~StartProbe() = default;
  // The base directory GLib works out while the variable (XDG_CONFIG_HOME,
  // XDG_DATA_HOME or XDG_CACHE_HOME) is unset; the variable keeps its value
  // for the processes the client starts.
  virtual std::string default_base_directory(const std::string& variable) = 0;
  // Registers the single instance on the session bus; the failure in the
  // system's words, empty when it gave none.
  virtual Status register_on_session_bus() = 0;
  // Whether the registration holds a connection to the bus; without one
  // GLib quietly runs as one instance among many.
  virtual bool has_bus_connection() = 0;
  // Why the session bus cannot be reached, in the system's words; empty
  // when it gives none.
  virtual std::string session_bus_error() = 0;
};

// For each base directory variable the engine cannot use, asks for GLib's
// default in its place and answers the warning to log.
std::vector<std::string> use_default_engine_directories(const Environment& env, StartProbe& probe);

// Registers on the session bus; a failure to start without one, as the
// client could neither stay single nor show its tray icon.
Status require_session_bus(StartProbe& probe);

// The refusal to start without the sandbox: the reason for the start
// failure, the advice for standard error, and the dialog for a person who
// started the client from the menu and sees no standard error.
struct SandboxRefusal {
  std::string reason;
  std::string advice;
  std::string title;
  std::string body;
  std::string close;
  bool operator==(const SandboxRefusal&) const = default;
};

struct SandboxGate {
  std::optional<std::string> warning;  // logged when the start goes on
  std::optional<SandboxRefusal> refusal;
  bool operator==(const SandboxGate&) const = default;
};

// The gate of the web content sandbox for the environment main read (its
// language picks the dialog's texts).
SandboxGate sandbox_gate(const Environment& env, SandboxProbe& probe);

}  // namespace brisquel
