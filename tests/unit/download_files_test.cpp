#include "core/web/download_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "scratch_dir.h"

namespace brisquel {
namespace {

namespace fs = std::filesystem;
using testing::environment_of;
using testing::read_bytes;
using testing::ScratchDir;
using testing::write_bytes;

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(DownloadFiles, PrefersTheDesktopsDirectory) {
  const auto env = environment_of({{"HOME", "/home/ada"}});
  EXPECT_EQ(download_directory("/home/ada/Téléchargements", env), "/home/ada/Téléchargements");
  EXPECT_EQ(download_directory(std::nullopt, env), "/home/ada/Downloads");
  EXPECT_EQ(download_directory("", env), "/home/ada/Downloads");
  EXPECT_EQ(download_directory("relative/dir", env), "/home/ada/Downloads");
  EXPECT_EQ(download_directory(std::nullopt, environment_of({}, "/home/bob")),
            "/home/bob/Downloads");
  EXPECT_EQ(download_directory(std::nullopt, environment_of({})), std::nullopt);
}

TEST(DownloadFiles, AppearsUnderItsNameOnlyWhenComplete) {
  ScratchDir scratch;
  const std::string dir = scratch.str() + "/Downloads";  // created on demand
  auto reserved = reserve_download(dir, "notes.txt");
  ASSERT_TRUE(reserved.ok()) << reserved.reason();
  EXPECT_EQ(reserved->partial_path, dir + "/.notes.txt.part");
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{".notes.txt.part"}));

  write_bytes(reserved->partial_path, "hello");
  auto final_path = complete_download(*reserved);
  ASSERT_TRUE(final_path.ok()) << final_path.reason();
  EXPECT_EQ(*final_path, dir + "/notes.txt");
  EXPECT_EQ(read_bytes(*final_path), "hello");
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"notes.txt"}));
}

TEST(DownloadFiles, NeverOverwritesAndNumbersTheNext) {
  ScratchDir scratch;
  const std::string dir = scratch.str();
  write_bytes(scratch.path() / "a.tar.gz", "old");
  write_bytes(scratch.path() / "a (1).tar.gz", "old 1");
  // A dangling link holds its name too, and is never written through.
  fs::create_symlink(scratch.path() / "elsewhere", scratch.path() / "a (2).tar.gz");
  fs::create_symlink(scratch.path() / "elsewhere", scratch.path() / ".a (3).tar.gz.part");

  auto reserved = reserve_download(dir, "a.tar.gz");
  ASSERT_TRUE(reserved.ok()) << reserved.reason();
  EXPECT_EQ(reserved->number, 4u);
  write_bytes(reserved->partial_path, "new");
  ASSERT_EQ(complete_download(*reserved).value_or(""), dir + "/a (4).tar.gz");
  EXPECT_EQ(read_bytes(scratch.path() / "a.tar.gz"), "old");
  EXPECT_EQ(read_bytes(scratch.path() / "a (1).tar.gz"), "old 1");
  EXPECT_EQ(read_bytes(scratch.path() / "a (4).tar.gz"), "new");
  EXPECT_FALSE(fs::exists(scratch.path() / "elsewhere"));
}

TEST(DownloadFiles, ANameTakenMeanwhileMovesTheFinishedFileOn) {
  ScratchDir scratch;
  const std::string dir = scratch.str();
  auto first = reserve_download(dir, "x.bin");
  auto second = reserve_download(dir, "x.bin");
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_EQ(second->partial_path, dir + "/.x (1).bin.part");
  // Someone else saves x.bin and x (2).bin while the downloads run.
  write_bytes(scratch.path() / "x.bin", "theirs");
  write_bytes(scratch.path() / "x (2).bin", "theirs 2");
  write_bytes(first->partial_path, "first");
  write_bytes(second->partial_path, "second");
  // The first skips x (1).bin, which the second download still holds.
  EXPECT_EQ(complete_download(*first).value_or(""), dir + "/x (3).bin");
  EXPECT_EQ(complete_download(*second).value_or(""), dir + "/x (1).bin");
  EXPECT_EQ(read_bytes(scratch.path() / "x.bin"), "theirs");
  EXPECT_EQ(read_bytes(scratch.path() / "x (2).bin"), "theirs 2");
  EXPECT_EQ(read_bytes(scratch.path() / "x (3).bin"), "first");
  EXPECT_EQ(read_bytes(scratch.path() / "x (1).bin"), "second");
}

TEST(DownloadFiles, AFailedDownloadLeavesNothing) {
  ScratchDir scratch;
  auto reserved = reserve_download(scratch.str(), "big.iso");
  ASSERT_TRUE(reserved.ok());
  write_bytes(reserved->partial_path, "half");
  abandon_download(*reserved);
  EXPECT_TRUE(names_in(scratch.path()).empty());
  // The name is free again for the next attempt.
  auto again = reserve_download(scratch.str(), "big.iso");
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->number, 0u);
}

TEST(DownloadFiles, ConcurrentReservationsGetDistinctNames) {
  ScratchDir scratch;
  const std::string dir = scratch.str();
  constexpr int kThreads = 8;
  constexpr int kEach = 25;
  std::atomic<bool> go{false};
  std::vector<std::vector<std::string>> finals(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go) std::this_thread::yield();
      for (int i = 0; i < kEach; ++i) {
        auto reserved = reserve_download(dir, "same.txt");
        if (!reserved) continue;
        write_bytes(reserved->partial_path, std::to_string(t) + "/" + std::to_string(i));
        if (auto done = complete_download(*reserved)) finals[t].push_back(*done);
      }
    });
  }
  go = true;
  for (auto& thread : threads) thread.join();

  std::set<std::string> distinct;
  std::size_t total = 0;
  for (int t = 0; t < kThreads; ++t) {
    for (std::size_t i = 0; i < finals[t].size(); ++i) {
      distinct.insert(finals[t][i]);
      ++total;
      // Every file holds exactly what its own download wrote.
      EXPECT_EQ(read_bytes(finals[t][i]), std::to_string(t) + "/" + std::to_string(i));
    }
  }
  EXPECT_EQ(total, static_cast<std::size_t>(kThreads * kEach));
  EXPECT_EQ(distinct.size(), total);
  EXPECT_EQ(names_in(scratch.path()).size(), total);  // no partial file left
}

TEST(DownloadFiles, RefusesUnsafeNamesAndUnusableDirectories) {
  ScratchDir scratch;
  for (std::string_view unsafe : {"", ".", "..", "../x", "a/b", ".hidden"}) {
    EXPECT_FALSE(reserve_download(scratch.str(), unsafe).ok()) << unsafe;
  }
  EXPECT_TRUE(names_in(scratch.path()).empty());
  write_bytes(scratch.path() / "file", "x");
  EXPECT_FALSE(reserve_download(scratch.str() + "/file", "a.txt").ok());
  if (::geteuid() != 0) {
    fs::create_directory(scratch.path() / "locked");
    ::chmod((scratch.path() / "locked").c_str(), 0500);
    EXPECT_FALSE(reserve_download((scratch.path() / "locked").string(), "a.txt").ok());
  }
}

}  // namespace
}  // namespace brisquel
