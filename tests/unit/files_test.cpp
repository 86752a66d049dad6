// The atomic write of the client's own files, above all through symbolic
// links: people keep their configuration in a dotfiles repository and link it
// into place, and a save must replace the file there, not the link.
#include "core/base/files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace brisquel {
namespace {

namespace fs = std::filesystem;

// Every test gets a fresh scratch tree under `root`, with `config` holding the path that is saved
// and `dotfiles` the place links lead to. A test lays out files and links, calls
// write_file_atomically on the path in `config`, then checks the links, the bytes and the names
// left in the directories. The destructor removes the tree.
class FilesTest : public ::testing::Test {
 protected:
  FilesTest() {
    // mkdtemp writes the chosen name over the X's in this string, so `root` can be set only after
    // the call.
    std::string pattern = (fs::temp_directory_path() / "brisquel-files-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root = pattern;
    fs::create_directories(root / "config");
    fs::create_directories(root / "dotfiles");
  }
  ~FilesTest() override {
    // The overload with an error code does not throw; an exception leaving a destructor would end
    // the whole run.
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  static std::string read(const fs::path& path) {
    // A file that can't be opened reads as an empty string, not as an error.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void write(const fs::path& path, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the next step.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
    return names;
  }

  fs::path root;
};

TEST_F(FilesTest, AWriteThroughALinkReplacesTheFileItNamesAndKeepsTheLink) {
  struct Case {
    const char* name;
    // Empty stands for the absolute path of the target, which is known only once the scratch
    // directory exists.
    std::string link_text;  // what the link says, absolute or relative
    bool target_exists;
  } cases[] = {
      {"absolute link to a file in another directory", "", true},
      {"relative link", "../dotfiles/settings.json", true},
      {"dangling link", "", false},
      {"dangling relative link", "../dotfiles/settings.json", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path link = root / "config" / "settings.json";
    const fs::path target = root / "dotfiles" / "settings.json";
    // Removes the link itself, not what it points to. Both must go, since the cases share one tree
    // and create_symlink fails on an existing name.
    fs::remove(link);
    fs::remove(target);
    if (c.target_exists) write(target, "old");
    // A relative text counts from the link's own directory: "../dotfiles/settings.json" in
    // `config` leads to the target.
    fs::create_symlink(c.link_text.empty() ? target : fs::path(c.link_text), link);

    ASSERT_TRUE(write_file_atomically(link.string(), "new"));

    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), c.link_text.empty() ? target : fs::path(c.link_text));
    // symlink_status does not follow links, so this proves the target itself is a regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
    EXPECT_EQ(read(target), "new");
    // No temporary file is left on either side.
    EXPECT_EQ(names_in(root / "config"), std::set<std::string>{"settings.json"});
    EXPECT_EQ(names_in(root / "dotfiles"), std::set<std::string>{"settings.json"});
  }
}

TEST_F(FilesTest, AChainOfLinksIsFollowedToItsEnd) {
  const fs::path first = root / "config" / "settings.json";
  const fs::path middle = root / "dotfiles" / "current";
  const fs::path target = root / "dotfiles" / "settings.json";
  write(target, "old");
  // Relative to `dotfiles`, where this link lies. Resolved from `config` instead, the same text
  // would name the first link and make a loop.
  fs::create_symlink("settings.json", middle);
  fs::create_symlink(middle, first);

  ASSERT_TRUE(write_file_atomically(first.string(), "new"));
  EXPECT_TRUE(fs::is_symlink(first));
  EXPECT_TRUE(fs::is_symlink(middle));
  EXPECT_EQ(read(target), "new");
}

TEST_F(FilesTest, ALinkLoopFailsAndWritesNothing) {
  const fs::path a = root / "config" / "settings.json";
  const fs::path b = root / "config" / "other.json";
  fs::create_symlink(b, a);
  fs::create_symlink(a, b);

  EXPECT_FALSE(write_file_atomically(a.string(), "new"));
  EXPECT_TRUE(fs::is_symlink(a));
  EXPECT_TRUE(fs::is_symlink(b));
  // Exactly the two links: a temporary file left by the failed write would show up here.
  EXPECT_EQ(names_in(root / "config"), (std::set<std::string>{"settings.json", "other.json"}));
}

TEST_F(FilesTest, APlainFileIsReplacedInPlace) {
  const fs::path file = root / "config" / "settings.json";
  write(file, "old");
  ASSERT_TRUE(write_file_atomically(file.string(), "new"));
  EXPECT_FALSE(fs::is_symlink(file));
  EXPECT_EQ(read(file), "new");
  // Only the owner may read and write the result, whatever mode the old file was created with.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(names_in(root / "config"), std::set<std::string>{"settings.json"});
}

}  // namespace
}  // namespace brisquel
