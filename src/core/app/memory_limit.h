// The memory ceiling of the web process: chosen from the memory the client
// may use (the machine's RAM, or less under a cgroup limit) and handed to the
// engine's memory pressure settings, so a page that eats memory has its web
// process ended instead of taking the desktop with it.
//
// The engine measures its web process on a timer, and each measurement reads
// the process's whole memory map (some 10 ms of CPU). It looks at the pace of
// a bare engine; between its looks, the kernel's memory stall reports wake the
// client when memory runs short, and only then does it look for itself.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/platform.h"
#include "core/base/files.h"
#include "core/base/result.h"

namespace brisquel {

// The engine's memory pressure settings, in its own units.
struct WebMemoryPressure {
  std::uint32_t memory_limit_mb = 0;
  double conservative_threshold = 0;  // fractions of the limit
  double strict_threshold = 0;
  double kill_threshold = 0;
  double poll_interval_seconds = 0;
};

// The settings for this much usable memory; 0 means unknown.
WebMemoryPressure web_memory_pressure(std::uint64_t usable_bytes);
// For the end-to-end tests: a ceiling of `limit_mb`, looked at every second
// so that a test page reaches it and is ended within seconds.
WebMemoryPressure test_web_memory_pressure(std::uint32_t limit_mb);

// The trigger written to /proc/pressure/memory: a report when tasks stalled
// on memory for 150 ms within 2 s. The kernel lets an ordinary user watch
// only windows of whole 2 s, and sends nothing while memory is plentiful.
inline constexpr std::string_view kMemoryStallTrigger = "some 150000 2000000";

// For the end-to-end tests only: a ceiling in MB small enough for a test
// page to reach in seconds. Not meant for users.
inline constexpr const char* kTestMemoryLimitVariable = "BRISQUEL_TEST_WEB_MEMORY_LIMIT_MB";

// The settings for this process: web_memory_pressure of the usable memory,
// with the test variable's ceiling in its place when it holds a whole number
// of MB above zero, digits only.
WebMemoryPressure web_memory_ceiling(const Environment& env, std::uint64_t usable_bytes);

// What the client says when the engine ended the view's web process.
void report_web_process_end(const std::string& view, WebProcessEnd end);

// A cgroup v2 memory.max file: a byte count, or nothing for "max" or junk.
std::optional<std::uint64_t> parse_cgroup_memory_max(std::string_view text);
// The process's cgroup v2 path from /proc/self/cgroup (its "0::" line).
std::optional<std::string_view> cgroup_v2_path(std::string_view proc_self_cgroup);

// The machine's RAM, lowered to the smallest memory.max of the process's
// cgroup and its parents; 0 when nothing can be read.
std::uint64_t usable_memory_bytes();
// The same from a given RAM size (0: unknown) and a reader of the files
// /proc/self/cgroup and /sys/fs/cgroup/.../memory.max.
using SystemFileReader = std::function<Result<std::string>(const std::string& path)>;
std::uint64_t usable_memory_bytes(std::uint64_t ram_bytes, const SystemFileReader& read);

// The web processes started from `self` (children of its sandbox's helpers
// included) whose memory is at or over the ceiling: the ones to end when the
// kernel reports a stall. `pids` lists the machine's processes; `read` reads
// their /proc/PID/stat and /proc/PID/status. Their memory is what the engine
// counts too: anonymous memory, resident or swapped out.
std::vector<int> web_processes_over_ceiling(int self, const WebMemoryPressure& pressure,
                                            const std::vector<int>& pids,
                                            const SystemFileReader& read);

}  // namespace brisquel
