// The web process's memory ceiling from the usable memory; see memory_limit.h.
#include "core/app/memory_limit.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <string>

#include "core/base/files.h"
#include "core/base/report.h"

namespace brisquel {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

}  // namespace

// Why these figures:
// - The limit is a third of the usable memory. The service's pages
//   normally live in a few hundred MB and grow towards 1 to 1.5 GB after a
//   long day; a third leaves the rest of the desktop at least two thirds
//   even when the page runs away.
// - At least 1 GB, so a small machine does not end a healthy but busy page;
//   yet never more than half the memory, so on a 1 GB machine the page is
//   still stopped before it starves the desktop.
// - At most 4 GB: beyond that no page of the service is healthy, and a
//   larger machine has no reason to let a leak grow further.
// - Unknown memory: 2 GB, the limit of an ordinary 6 GB machine.
// - The engine's own pressure fractions stay (caches freed from a third of
//   the limit, hard at half); the kill threshold 1.0 ends the process at the
//   limit itself (the engine's default, 0, never ends it).
// - The engine looks every 30 s, its own default. Each look reads the web
//   process's whole memory map: every 3 s that cost a hidden client more CPU
//   than the bare engine spends on everything (some 0.3 % of a core). A page
//   that runs away between two looks is stopped by the client when the
//   kernel reports memory stalls (kMemoryStallTrigger), before the desktop
//   starves, and otherwise at the next look.
WebMemoryPressure web_memory_pressure(std::uint64_t usable_bytes) {
  std::uint64_t limit = 2048 * kMiB;
  if (usable_bytes > 0) {
    limit = std::clamp<std::uint64_t>(usable_bytes / 3, 1024 * kMiB, 4096 * kMiB);
    limit = std::min(limit, usable_bytes / 2);
  }
  return WebMemoryPressure{
      .memory_limit_mb = static_cast<std::uint32_t>(std::max<std::uint64_t>(limit / kMiB, 1)),
      .conservative_threshold = 0.33,
      .strict_threshold = 0.5,
      .kill_threshold = 1.0,
      .poll_interval_seconds = 30.0,
  };
}

WebMemoryPressure test_web_memory_pressure(std::uint32_t limit_mb) {
  WebMemoryPressure p = web_memory_pressure(0);
  p.memory_limit_mb = std::max<std::uint32_t>(limit_mb, 1);
  p.poll_interval_seconds = 1.0;
  return p;
}

std::optional<std::uint64_t> parse_cgroup_memory_max(std::string_view text) {
  if (text.ends_with('\n')) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t bytes = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bytes);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return bytes;
}

std::optional<std::string_view> cgroup_v2_path(std::string_view proc_self_cgroup) {
  while (!proc_self_cgroup.empty()) {
    const auto newline = proc_self_cgroup.find('\n');
    std::string_view line = proc_self_cgroup.substr(0, newline);
    if (line.starts_with("0::/")) return line.substr(3);
    if (newline == std::string_view::npos) break;
    proc_self_cgroup.remove_prefix(newline + 1);
  }
  return std::nullopt;
}

std::uint64_t usable_memory_bytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGESIZE);
  const std::uint64_t ram = pages > 0 && page_size > 0 ? static_cast<std::uint64_t>(pages) *
                                                             static_cast<std::uint64_t>(page_size)
                                                       : 0;
  return usable_memory_bytes(
      ram, [](const std::string& path) { return read_regular_file(path, 64 * 1024); });
}

std::uint64_t usable_memory_bytes(std::uint64_t ram_bytes, const SystemFileReader& read) {
  std::uint64_t usable = ram_bytes;
  auto cgroups = read("/proc/self/cgroup");
  if (!cgroups) return usable;
  auto path = cgroup_v2_path(*cgroups);
  if (!path) return usable;
  // A parent's limit binds its children too, so the smallest one counts.
  std::string dir(*path);
  for (;;) {
    auto max = read("/sys/fs/cgroup" + dir + "/memory.max");
    if (max) {
      if (auto bytes = parse_cgroup_memory_max(*max); bytes && *bytes > 0) {
        usable = usable == 0 ? *bytes : std::min(usable, *bytes);
      }
    }
    if (dir == "/" || dir.empty()) break;
    const auto slash = dir.find_last_of('/');
    dir = slash == 0 ? "/" : dir.substr(0, slash);
  }
  return usable;
}

WebMemoryPressure web_memory_ceiling(const Environment& env, std::uint64_t usable_bytes) {
  WebMemoryPressure p = web_memory_pressure(usable_bytes);
  if (auto text = env.get(kTestMemoryLimitVariable)) {
    std::uint32_t mb = 0;
    const char* end = text->data() + text->size();
    auto [stop, error] = std::from_chars(text->data(), end, mb);
    if (error == std::errc() && stop == end && mb != 0) p = test_web_memory_pressure(mb);
  }
  report::debug("the web process may use " + std::to_string(p.memory_limit_mb) + " MB");
  return p;
}

void report_web_process_end(const std::string& view, WebProcessEnd end) {
  if (end == WebProcessEnd::ExceededMemory) {
    report::warning("the web process of " + view +
                    " used more memory than its ceiling and was ended; the page reloads");
  }
}

namespace {

struct ProcessEntry {
  int parent = 0;
  std::string name;
};

// pid (name) state ppid ...: the name may hold spaces and parentheses, so it
// ends at the last ')'.
std::optional<ProcessEntry> parse_stat(std::string_view stat) {
  const auto open = stat.find('(');
  const auto close = stat.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open ||
      close + 4 >= stat.size()) {
    return std::nullopt;
  }
  std::string_view rest = stat.substr(close + 4);  // past ") S "
  int parent = 0;
  auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), parent);
  if (error != std::errc()) return std::nullopt;
  return ProcessEntry{parent, std::string(stat.substr(open + 1, close - open - 1))};
}

// "RssAnon:     1234 kB" and "VmSwap: ..." of /proc/PID/status, in bytes.
std::optional<std::uint64_t> anonymous_bytes(std::string_view status) {
  std::uint64_t total = 0;
  bool found = false;
  while (!status.empty()) {
    const auto newline = status.find('\n');
    std::string_view line = status.substr(0, newline);
    for (std::string_view key : {std::string_view("RssAnon:"), std::string_view("VmSwap:")}) {
      if (!line.starts_with(key)) continue;
      line.remove_prefix(key.size());
      while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
      std::uint64_t kib = 0;
      auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), kib);
      if (error != std::errc() || std::string_view(end, line.data() + line.size()) != " kB") {
        return std::nullopt;
      }
      total += kib * 1024;
      found = true;
    }
    if (newline == std::string_view::npos) break;
    status.remove_prefix(newline + 1);
  }
  if (!found) return std::nullopt;
  return total;
}

// The kernel shortens process names to 15 bytes.
constexpr std::string_view kWebProcessName = "WebKitWebProces";

}  // namespace

std::vector<int> web_processes_over_ceiling(int self, const WebMemoryPressure& pressure,
                                            const std::vector<int>& pids,
                                            const SystemFileReader& read) {
  std::map<int, ProcessEntry> table;
  for (int pid : pids) {
    auto stat = read("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) continue;  // gone meanwhile
    if (auto entry = parse_stat(*stat)) table.emplace(pid, std::move(*entry));
  }
  const auto descends_from_self = [&](int pid) {
    // A bounded walk: a table read while processes come and go may hold a loop.
    for (std::size_t steps = 0; steps <= table.size(); ++steps) {
      auto found = table.find(pid);
      if (found == table.end()) return false;
      pid = found->second.parent;
      if (pid == self) return true;
    }
    return false;
  };
  const double ceiling =
      static_cast<double>(pressure.memory_limit_mb) * kMiB * pressure.kill_threshold;
  std::vector<int> over;
  for (const auto& [pid, entry] : table) {
    if (entry.name != kWebProcessName || !descends_from_self(pid)) continue;
    auto status = read("/proc/" + std::to_string(pid) + "/status");
    if (!status) continue;
    auto bytes = anonymous_bytes(*status);
    if (bytes && static_cast<double>(*bytes) >= ceiling) over.push_back(pid);
  }
  return over;
}

}  // namespace brisquel
