#include "core/app/memory_limit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "fake_environment.h"

namespace brisquel {
namespace {

constexpr std::uint64_t kGiB = 1024ull * 1024 * 1024;

struct LimitCase {
  std::uint64_t usable;
  std::uint32_t limit_mb;
  const char* what;
};

// The end-to-end tests' switch takes the limit's place only when it is a
// plain whole number of MB; anything else leaves the chosen ceiling.
TEST(MemoryLimit, TheTestSwitchTakesOnlyAPlainNumber) {
  struct Case {
    const char* value;
    std::uint32_t limit_mb;
  };
  const Case cases[] = {
      {"64", 64},    {"1", 1},      {"0", 2730},   {"", 2730},    {"64MB", 2730},
      {" 64", 2730}, {"-64", 2730}, {"+64", 2730}, {"6.4", 2730}, {"4294967296", 2730},
  };
  for (const Case& c : cases) {
    const auto ceiling = web_memory_ceiling(
        testing::environment_of({{kTestMemoryLimitVariable, c.value}}), 8 * kGiB);
    EXPECT_EQ(ceiling.memory_limit_mb, c.limit_mb) << '"' << c.value << '"';
    // The thresholds stay those of the chosen ceiling.
    EXPECT_EQ(ceiling.kill_threshold, web_memory_pressure(8 * kGiB).kill_threshold);
  }
  EXPECT_EQ(web_memory_ceiling(testing::environment_of({}), 8 * kGiB).memory_limit_mb, 2730u);
}

TEST(MemoryLimit, IsAThirdOfMemoryBetweenOneAndFourGigabytes) {
  const std::vector<LimitCase> cases = {
      {0, 2048, "unknown memory"},
      {512 * 1024 * 1024ull, 256, "never more than half of a tiny machine"},
      {1 * kGiB, 512, "half of 1 GB"},
      {2 * kGiB, 1024, "the floor"},
      {3 * kGiB, 1024, "a third would be under the floor"},
      {4 * kGiB, 1365, "a third"},
      {8 * kGiB, 2730, "a third"},
      {12 * kGiB, 4096, "the ceiling"},
      {64 * kGiB, 4096, "the ceiling"},
      {~0ull, 4096, "absurdly much"},
      {100, 1, "a few bytes still give a limit"},
  };
  for (const auto& c : cases) {
    const auto pressure = web_memory_pressure(c.usable);
    EXPECT_EQ(pressure.memory_limit_mb, c.limit_mb) << c.what;
    // The engine refuses thresholds out of order; zero would never end the process.
    EXPECT_LT(0.0, pressure.conservative_threshold);
    EXPECT_LT(pressure.conservative_threshold, pressure.strict_threshold);
    EXPECT_LT(pressure.strict_threshold, 1.0);
    EXPECT_GT(pressure.kill_threshold, pressure.strict_threshold);
    // Each look reads the web process's whole memory map: looking more
    // often than a bare engine (every 30 s) cost a hidden client more CPU
    // than the bare engine spends on everything.
    EXPECT_GE(pressure.poll_interval_seconds, 30.0);
  }
  // The test switch: the ceiling asked for, looked at often enough for a
  // test page to reach it in seconds.
  const auto test = test_web_memory_pressure(400);
  EXPECT_EQ(test.memory_limit_mb, 400u);
  EXPECT_LE(test.poll_interval_seconds, 1.0);
  EXPECT_EQ(test.kill_threshold, web_memory_pressure(0).kill_threshold);
  EXPECT_EQ(test_web_memory_pressure(0).memory_limit_mb, 1u);
}

TEST(MemoryLimit, StallTriggerIsOneAnOrdinaryUserMaySet) {
  // "some|full <stall µs> <window µs>"; without privileges the kernel takes
  // only windows of whole 2 s.
  const std::string trigger(kMemoryStallTrigger);
  unsigned stall = 0, window = 0;
  char kind[8] = {};
  ASSERT_EQ(std::sscanf(trigger.c_str(), "%7s %u %u", kind, &stall, &window), 3) << trigger;
  EXPECT_STREQ(kind, "some");
  EXPECT_EQ(window % 2000000, 0u);
  EXPECT_GT(stall, 0u);
  EXPECT_LT(stall, window);
}

// A machine's /proc as the stall watch reads it: the client is 100, its
// sandbox helper (bwrap) 101 starts the web process 103; another client's
// web process 203 and a process named like one are not the client's.
struct ProcFixture {
  std::map<std::string, std::string> files;
  std::vector<int> pids;

  void add(int pid, int parent, const std::string& name, const std::string& status) {
    pids.push_back(pid);
    files["/proc/" + std::to_string(pid) + "/stat"] =
        std::to_string(pid) + " (" + name + ") S " + std::to_string(parent) + " 1 1 0 -1\n";
    if (!status.empty()) files["/proc/" + std::to_string(pid) + "/status"] = status;
  }

  SystemFileReader reader() const {
    return [this](const std::string& path) -> Result<std::string> {
      auto found = files.find(path);
      if (found == files.end()) return fail("no such process");
      return found->second;
    };
  }
};

std::string status_with(const std::string& rss_anon, const std::string& swap) {
  return "Name:\tx\nVmRSS:\t  900000 kB\nRssAnon:\t" + rss_anon + "\nRssFile:\t  500000 kB\n" +
         (swap.empty() ? "" : "VmSwap:\t" + swap + "\n") + "Threads:\t12\n";
}

TEST(MemoryLimit, StallEndsOnlyOwnWebProcessesAtOrOverTheCeiling) {
  WebMemoryPressure ceiling = web_memory_pressure(0);
  ceiling.memory_limit_mb = 1000;  // 1,024,000 kB
  struct Case {
    const char* what;
    std::string rss_anon, swap;
    bool ended;
  };
  const std::vector<Case> cases = {
      {"well below", "  200000 kB", "       0 kB", false},
      {"one kB below", " 1023999 kB", "", false},
      {"at the ceiling", " 1024000 kB", "", true},
      {"over it", " 3000000 kB", "       0 kB", true},
      {"swapped out counts too", "  600000 kB", "  500000 kB", true},
      {"no anonymous line: not judged", "", "", false},
      {"junk: not judged", "lots", "", false},
  };
  for (const auto& c : cases) {
    ProcFixture proc;
    proc.add(1, 0, "init", "");
    proc.add(100, 1, "brisquel", status_with("  4000000 kB", ""));
    proc.add(101, 100, "bwrap", "");
    proc.add(102, 101, "bwrap", "");
    proc.add(103, 102, "WebKitWebProces",
             c.rss_anon.empty() ? "Name:\tWebKitWebProces\n" : status_with(c.rss_anon, c.swap));
    proc.add(104, 100, "WebKitNetworkPr", status_with(" 5000000 kB", ""));
    proc.add(200, 1, "other", "");
    proc.add(203, 200, "WebKitWebProces", status_with(" 9000000 kB", ""));
    proc.add(300, 100, "a (WebKitWebProces", status_with(" 9000000 kB", ""));
    const auto over = web_processes_over_ceiling(100, ceiling, proc.pids, proc.reader());
    EXPECT_EQ(over, c.ended ? std::vector<int>{103} : std::vector<int>{}) << c.what;
  }
}

TEST(MemoryLimit, StallWatchSurvivesProcessesComingAndGoing) {
  WebMemoryPressure ceiling = web_memory_pressure(0);
  ceiling.memory_limit_mb = 1;
  ProcFixture proc;
  proc.add(100, 1, "brisquel", "");
  proc.add(103, 100, "WebKitWebProces", status_with("    5000 kB", ""));
  proc.add(104, 100, "WebKitWebProces", "");  // ended between its stat and its status
  proc.pids.push_back(105);                   // ended before its stat was read
  proc.add(106, 107, "WebKitWebProces", status_with("    5000 kB", ""));
  proc.add(107, 106, "bwrap", "");  // a loop, as a table read mid-change may show
  proc.files["/proc/108/stat"] = "108 (trunc";
  proc.pids.push_back(108);
  EXPECT_EQ(web_processes_over_ceiling(100, ceiling, proc.pids, proc.reader()),
            std::vector<int>{103});
}

TEST(MemoryLimit, ReadsCgroupFiles) {
  EXPECT_EQ(parse_cgroup_memory_max("4294967296\n"), 4 * kGiB);
  EXPECT_EQ(parse_cgroup_memory_max("0"), 0u);
  EXPECT_EQ(parse_cgroup_memory_max("max\n"), std::nullopt);
  EXPECT_EQ(parse_cgroup_memory_max(""), std::nullopt);
  EXPECT_EQ(parse_cgroup_memory_max("12 34"), std::nullopt);
  EXPECT_EQ(parse_cgroup_memory_max("-5"), std::nullopt);
  EXPECT_EQ(parse_cgroup_memory_max("99999999999999999999999"), std::nullopt);

  EXPECT_EQ(cgroup_v2_path("0::/user.slice/user-1000.slice/session-2.scope\n"),
            "/user.slice/user-1000.slice/session-2.scope");
  EXPECT_EQ(cgroup_v2_path("12:memory:/x\n1:name=systemd:/y\n0::/z"), "/z");
  EXPECT_EQ(cgroup_v2_path("0::/\n"), "/");
  EXPECT_EQ(cgroup_v2_path("4:cpu:/a\n"), std::nullopt);
  EXPECT_EQ(cgroup_v2_path(""), std::nullopt);
  EXPECT_EQ(cgroup_v2_path("0::relative\n"), std::nullopt);
}

struct UsableCase {
  const char* what;
  std::uint64_t ram;
  std::map<std::string, std::string> files;  // path to content; others cannot be read
  std::uint64_t usable;
};

TEST(MemoryLimit, UsableMemoryIsTheSmallestLimitAboveTheProcess) {
  const std::string kCgroup = "0::/user.slice/app.scope\n";
  const std::string kScope = "/sys/fs/cgroup/user.slice/app.scope/memory.max";
  const std::string kSlice = "/sys/fs/cgroup/user.slice/memory.max";
  const std::vector<UsableCase> cases = {
      {"no cgroup file: the RAM", 8 * kGiB, {}, 8 * kGiB},
      {"cgroup v1 only: the RAM", 8 * kGiB, {{"/proc/self/cgroup", "4:memory:/x\n"}}, 8 * kGiB},
      {"no limit anywhere",
       8 * kGiB,
       {{"/proc/self/cgroup", kCgroup}, {kScope, "max\n"}, {kSlice, "max\n"}},
       8 * kGiB},
      {"the scope's own limit",
       8 * kGiB,
       {{"/proc/self/cgroup", kCgroup}, {kScope, "2147483648\n"}, {kSlice, "max\n"}},
       2 * kGiB},
      {"a parent's smaller limit binds the child",
       8 * kGiB,
       {{"/proc/self/cgroup", kCgroup}, {kScope, "4294967296\n"}, {kSlice, "1073741824\n"}},
       1 * kGiB},
      {"in the root cgroup, which has no limit file",
       8 * kGiB,
       {{"/proc/self/cgroup", "0::/\n"}},
       8 * kGiB},
      {"a limit above the RAM changes nothing",
       2 * kGiB,
       {{"/proc/self/cgroup", kCgroup}, {kScope, "17179869184\n"}},
       2 * kGiB},
      {"unknown RAM: the limit",
       0,
       {{"/proc/self/cgroup", kCgroup}, {kSlice, "1073741824\n"}},
       1 * kGiB},
      {"zero and junk are no limit",
       8 * kGiB,
       {{"/proc/self/cgroup", kCgroup}, {kScope, "0\n"}, {kSlice, "lots\n"}},
       8 * kGiB},
      {"nothing known", 0, {}, 0},
  };
  for (const auto& c : cases) {
    const auto read = [&c](const std::string& path) -> Result<std::string> {
      auto found = c.files.find(path);
      if (found == c.files.end()) return fail("cannot open");
      return found->second;
    };
    EXPECT_EQ(usable_memory_bytes(c.ram, read), c.usable) << c.what;
  }
}

}  // namespace
}  // namespace brisquel
