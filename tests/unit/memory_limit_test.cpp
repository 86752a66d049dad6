#include "core/app/memory_limit.h"

#include <gtest/gtest.h>

#include <vector>

namespace brisquel {
namespace {

constexpr std::uint64_t kGiB = 1024ull * 1024 * 1024;

struct LimitCase {
  std::uint64_t usable;
  std::uint32_t limit_mb;
  const char* what;
};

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
    EXPECT_GT(pressure.poll_interval_seconds, 0.0);
    EXPECT_LT(pressure.poll_interval_seconds, 30.0) << "faster than the engine's default";
  }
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

TEST(MemoryLimit, FindsSomeMemoryOnThisMachine) {
  const auto usable = usable_memory_bytes();
  EXPECT_GT(usable, 64ull * 1024 * 1024);
  EXPECT_GE(web_memory_pressure(usable).memory_limit_mb, 32u);
}

}  // namespace
}  // namespace brisquel
