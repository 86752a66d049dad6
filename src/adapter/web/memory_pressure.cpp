// The memory ceiling of the web process, from the logic's choice
// (web_memory_pressure) for the memory this process may use.
#include "adapter/web/memory_pressure.h"

#include <webkit2/webkit2.h>

#include <charconv>
#include <cstdlib>
#include <string_view>

#include "core/app/memory_limit.h"
#include "core/base/report.h"
#include "adapter/platform/platform_objects.h"

namespace brisquel::gtk {
namespace {

// For the end-to-end tests only: a ceiling in MB small enough for a test
// page to reach in seconds. Not meant for users.
constexpr const char* kTestLimitVariable = "BRISQUEL_TEST_WEB_MEMORY_LIMIT_MB";

std::optional<std::uint32_t> test_limit_mb() {
  const char* text = std::getenv(kTestLimitVariable);
  if (!text) return std::nullopt;
  const std::string_view s(text);
  std::uint32_t mb = 0;
  auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), mb);
  if (error != std::errc() || end != s.data() + s.size() || mb == 0) return std::nullopt;
  return mb;
}

void terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) noexcept {
  if (reason != WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT) return;
  auto* v = static_cast<PlatformWebView*>(data);
  report::warning("the web process of " + v->label +
                  " used more memory than its ceiling and was ended; the page reloads");
}

}  // namespace

MemoryPressureSettingsPtr web_memory_ceiling() {
  WebMemoryPressure p = web_memory_pressure(usable_memory_bytes());
  if (auto mb = test_limit_mb()) p.memory_limit_mb = *mb;
  MemoryPressureSettingsPtr settings(webkit_memory_pressure_settings_new());
  webkit_memory_pressure_settings_set_memory_limit(settings.get(), p.memory_limit_mb);
  webkit_memory_pressure_settings_set_strict_threshold(settings.get(), p.strict_threshold);
  webkit_memory_pressure_settings_set_conservative_threshold(settings.get(),
                                                             p.conservative_threshold);
  webkit_memory_pressure_settings_set_kill_threshold(settings.get(), p.kill_threshold);
  webkit_memory_pressure_settings_set_poll_interval(settings.get(), p.poll_interval_seconds);
  report::debug("the web process may use " + std::to_string(p.memory_limit_mb) + " MB");
  return settings;
}

void report_memory_terminations(PlatformWebView& v) {
  v.signals.push_back(connect(v.view.get(), "web-process-terminated", &terminated, &v));
}

}  // namespace brisquel::gtk
