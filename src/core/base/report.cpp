// The log writer behind report.h: GLib structured logging, domain "brisquel".
#include "core/base/report.h"

#include <glib.h>

#include <cstdio>
#include <exception>

namespace brisquel::report {

void log(Level level, std::string_view message) {
  GLogLevelFlags flags = G_LOG_LEVEL_DEBUG;
  if (level == Level::Info) flags = G_LOG_LEVEL_INFO;
  if (level == Level::Warning) flags = G_LOG_LEVEL_WARNING;
  // The copy supplies the terminating NUL that a string_view may lack; passing it through "%s"
  // keeps percent signs in a message literal.
  const std::string text(message);
  g_log_structured("brisquel", flags, "MESSAGE", "%s", text.c_str());
}

void start_failure(std::string_view reason) {
  const std::string text = "brisquel could not start: " + std::string(reason) + "\n";
  std::fputs(text.c_str(), stderr);
}

std::string current_exception_text() {
  try {
    // Rethrows the exception already being handled so the clauses below can sort it by type; with
    // none in flight, this throw calls std::terminate.
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "an exception that is not a std::exception";
  }
}

}  // namespace brisquel::report
