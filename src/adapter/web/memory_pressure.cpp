// The memory ceiling of the web process, as the logic chooses it
// (web_memory_ceiling), in the engine's memory pressure settings, and the
// watch on the kernel's memory stall reports.
#include "adapter/web/memory_pressure.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "adapter/platform/platform_objects.h"
#include "core/app/memory_limit.h"
#include "core/base/files.h"
#include "core/base/report.h"

namespace brisquel::adapter {
namespace {

// Processes are the entries of /proc whose whole name is a number: "1234" is taken, "self" and
// "12ab" are not. The list is a snapshot, so a process may be gone by the time it is used. If
// /proc cannot be read the list is empty and nothing is ended.
std::vector<int> process_ids() {
  std::vector<int> pids;
  DirPtr dir(g_dir_open("/proc", 0, nullptr));
  if (!dir) return pids;
  while (const char* name = g_dir_read_name(dir.get())) {
    int pid = 0;
    const std::string_view s(name);
    auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), pid);
    if (error == std::errc() && end == s.data() + s.size()) pids.push_back(pid);
  }
  return pids;
}

// The kernel's trigger file stays open for as long as the watch lasts; the
// watch lasts as long as the process.
struct StallWatch {
  int fd = -1;
  WebMemoryPressure pressure;
  SourceId source;
};

gboolean memory_stalled(gint, GIOCondition condition, gpointer data) noexcept {
  auto* w = static_cast<StallWatch*>(data);
  // GLib drops the source when G_SOURCE_REMOVE is returned, so the stored id is told first and is
  // not removed a second time.
  if (condition & (G_IO_ERR | G_IO_HUP | G_IO_NVAL)) {
    report::debug("the kernel's memory stall reports ended");
    w->source.fired();
    return G_SOURCE_REMOVE;
  }
  // The logic picks the processes; this side gives it the client's own process id, the candidates
  // and a reader that takes at most 64 KiB of a file.
  const auto over = web_processes_over_ceiling(
      static_cast<int>(::getpid()), w->pressure, process_ids(),
      [](const std::string& path) { return read_regular_file(path, 64 * 1024); });
  for (int pid : over) {
    report::warning("memory ran short and web process " + std::to_string(pid) +
                    " used more memory than its ceiling of " +
                    std::to_string(w->pressure.memory_limit_mb) +
                    " MB; it was ended and its page reloads");
    // A process that ended in the meantime makes kill fail, which is only noted, and the loop goes
    // on.
    if (::kill(pid, SIGKILL) != 0) {
      report::debug(std::string("ending web process ") + std::to_string(pid) +
                    " failed: " + g_strerror(errno));
    }
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

// The limit is in megabytes and the thresholds are fractions of it: with a limit of 2000, a strict
// threshold of 0.5 lies at 1000 MB.
MemoryPressureSettingsPtr web_memory_ceiling(const WebMemoryPressure& p) {
  MemoryPressureSettingsPtr settings(webkit_memory_pressure_settings_new());
  webkit_memory_pressure_settings_set_memory_limit(settings.get(), p.memory_limit_mb);
  webkit_memory_pressure_settings_set_strict_threshold(settings.get(), p.strict_threshold);
  webkit_memory_pressure_settings_set_conservative_threshold(settings.get(),
                                                             p.conservative_threshold);
  webkit_memory_pressure_settings_set_kill_threshold(settings.get(), p.kill_threshold);
  webkit_memory_pressure_settings_set_poll_interval(settings.get(), p.poll_interval_seconds);
  return settings;
}

void watch_memory_stalls(const WebMemoryPressure& pressure) {
  static StallWatch* watch = nullptr;
  // The first successful call decides the ceiling and later ones change nothing. After a failure
  // the pointer is still null, so another call tries again.
  if (watch) return;
  // Opened for writing too, since the trigger is written to the same descriptor that is then
  // polled.
  const int fd = ::open("/proc/pressure/memory", O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    report::debug(std::string("no memory stall reports: /proc/pressure/memory: ") +
                  g_strerror(errno));
    return;
  }
  // The kernel takes the trigger with its terminating zero.
  const std::string trigger(kMemoryStallTrigger);
  if (::write(fd, trigger.c_str(), trigger.size() + 1) < 0) {
    report::debug(std::string("no memory stall reports: the kernel refused the trigger: ") +
                  g_strerror(errno));
    ::close(fd);
    return;
  }
  watch = new StallWatch{fd, pressure, {}};
  // The kernel signals a trigger as priority data, hence G_IO_PRI. The watch must exist by now, as
  // the callback gets its address.
  watch->source =
      g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_PRI | G_IO_ERR), &memory_stalled, watch);
  report::debug("the kernel reports memory stalls to the client");
}

}  // namespace brisquel::adapter
