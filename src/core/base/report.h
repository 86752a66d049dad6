// Failures that are ignored on purpose are still written down: through
// GLib's structured logging in the log domain "brisquel", so a desktop
// session's journal keeps them and G_MESSAGES_DEBUG=brisquel shows the debug
// level on standard error.
#pragma once

#include <string>
#include <string_view>

namespace brisquel::report {

enum class Level { Debug, Info, Warning };

void log(Level level, std::string_view message);

inline void debug(std::string_view message) { log(Level::Debug, message); }
inline void warning(std::string_view message) { log(Level::Warning, message); }

// Logs a failed result the caller goes on without: "<what>: <reason>", at
// debug level unless the loss matters to the user. A success logs nothing.
template <class R>
void ignored(std::string_view what, const R& result, Level level = Level::Debug) {
  if (result) return;
  log(level, std::string(what) + ": " + result.reason());
}

// The exit status of a start-up that failed.
inline constexpr int kStartFailureStatus = 101;
// The one message of a start-up that failed, whatever failed: "brisquel
// could not start: <reason>" and a line feed on standard error, where the
// user who started the client from a terminal sees it.
void start_failure(std::string_view reason);

// What the exception being handled says, for a catch (...) block.
std::string current_exception_text();

}  // namespace brisquel::report
