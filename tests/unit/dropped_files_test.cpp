// Files dropped from the file manager onto the service's page: which drops
// get the client's own delivery, what the page is given, and when nothing is.
#include "core/web/dropped_files.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "client_run.h"
#include "core/app/web_engine.h"

namespace brisquel {
namespace {

std::string base64(const std::string& bytes) {
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out(text);
  g_free(text);
  return out;
}

constexpr LocalFile kRegular{LocalFile::Kind::Regular, 14, 1700000000123};

TEST(DroppedFiles, OnlyEnginesThatDropNoFilesGetTheClientsDelivery) {
  struct Case {
    unsigned major, minor;
    bool drops;
  };
  for (const Case c : {Case{2, 50, false}, Case{2, 51, false}, Case{2, 52, true}, Case{2, 60, true},
                       Case{3, 0, true}, Case{1, 99, false}, Case{0, 0, false}}) {
    EXPECT_EQ(engine_drops_files(c.major, c.minor), c.drops) << c.major << "." << c.minor;
  }
}

TEST(DroppedFiles, OnlyRegularFilesWithinTheBound) {
  struct Case {
    LocalFile file;
    std::size_t taken;
    bool admitted;
  };
  constexpr auto kDir = LocalFile::Kind::Directory;
  constexpr auto kOther = LocalFile::Kind::Other;
  constexpr auto kReg = LocalFile::Kind::Regular;
  const std::size_t max = kMaxDroppedBytes;
  for (const Case c : {Case{{kReg, 0, 0}, 0, true}, Case{{kReg, max, 0}, 0, true},
                       Case{{kReg, max + 1, 0}, 0, false}, Case{{kReg, 10, 0}, max - 10, true},
                       Case{{kReg, 11, 0}, max - 10, false}, Case{{kReg, 0, 0}, max, true},
                       Case{{kReg, 1, 0}, max + 5, false}, Case{{kDir, 0, 0}, 0, false},
                       Case{{kOther, 0, 0}, 0, false}}) {
    EXPECT_EQ(static_cast<bool>(admit_dropped_file("/f", c.file, c.taken)), c.admitted)
        << static_cast<int>(c.file.kind) << " " << c.file.size << " after " << c.taken;
  }
}

TEST(DroppedFiles, NamesAndTypes) {
  struct Case {
    const char* path;
    const char* name;
    const char* type;
  };
  for (const Case c : {Case{"/home/u/report 1.txt", "report 1.txt", "text/plain"},
                       Case{"/home/u/Photo.JPG", "Photo.JPG", "image/jpeg"},
                       Case{"/home/u/a.tar.gz", "a.tar.gz", "application/gzip"},
                       Case{"/home/u/Makefile", "Makefile", "application/octet-stream"},
                       Case{"/home/u/.bashrc", ".bashrc", "application/octet-stream"},
                       Case{"/home/u/trailing.", "trailing.", "application/octet-stream"},
                       Case{"/home/u/x.unknownext", "x.unknownext", "application/octet-stream"}}) {
    DroppedFile f = dropped_file(c.path, kRegular, "bytes");
    EXPECT_EQ(f.name, c.name);
    EXPECT_EQ(f.type, c.type) << c.path;
    EXPECT_EQ(f.modified_ms, kRegular.modified_ms);
    EXPECT_EQ(f.bytes, "bytes");
  }
}

TEST(DroppedFiles, TheScriptCarriesTheFilesToThePointForTheOriginOnly) {
  const std::string bytes("dropped\0words\n", 14);
  auto script = dropped_files_script({dropped_file("/h/report 1.txt", kRegular, bytes)},
                                     DropPoint{120.5, 40}, "https://brisquel.test");
  ASSERT_TRUE(script);
  EXPECT_NE(script->find("location.origin !== \"https://brisquel.test\""), std::string::npos);
  EXPECT_NE(script->find("const x = 120.5, y = 40.0;"), std::string::npos) << *script;
  EXPECT_NE(script->find("\"name\":\"report 1.txt\",\"type\":\"text/plain\","
                         "\"modified\":1700000000123,\"data\":\"" +
                         base64(bytes) + "\""),
            std::string::npos)
      << *script;
  EXPECT_NE(script->find("target.type === 'file')) return;"), std::string::npos)
      << "a file input is the engine's";
  EXPECT_EQ(script->find('@'), std::string::npos) << "a slot left unfilled";
  // A name the page could read as script stays a string; one not UTF-8 is
  // given with replacement characters rather than refused.
  auto odd = dropped_files_script({dropped_file("/h/\"]});alert(1);\xff.txt", kRegular, "")},
                                  DropPoint{}, "https://brisquel.test");
  ASSERT_TRUE(odd);
  EXPECT_NE(odd->find("\"name\":\"\\\"]});alert(1);\xef\xbf\xbd.txt\""), std::string::npos) << *odd;
}

TEST(DroppedFiles, TheScriptRefusesNoFilesAndTooManyBytes) {
  EXPECT_FALSE(dropped_files_script({}, DropPoint{}, "https://brisquel.test"));
  DroppedFile half{"a", "text/plain", 0, std::string(kMaxDroppedBytes / 2, 'x')};
  EXPECT_TRUE(dropped_files_script({half, half}, DropPoint{}, "https://brisquel.test"));
  half.bytes.push_back('x');
  EXPECT_FALSE(dropped_files_script({half, half}, DropPoint{}, "https://brisquel.test"));
}

struct DropRun : testing::ClientRun {
  using ClientRun::ClientRun;
  void drop(std::vector<std::string> paths, double x = 100, double y = 50) {
    view().on_files_dropped(paths, x, y);
  }
  void file(const std::string& path, std::string bytes,
            LocalFile::Kind kind = LocalFile::Kind::Regular) {
    const auto size = bytes.size();
    platform.local_files[path] = {LocalFile{kind, size, 1700000000123}, std::move(bytes)};
  }
  std::size_t scripts() const { return platform.evaluated.size(); }
  bool read(const std::string& path) const {
    return std::count(platform.calls.begin(), platform.calls.end(), "read_local_file " + path) > 0;
  }
};

class DroppedFilesRun : public ::testing::Test {
 protected:
  testing::ScratchConfig config;
};

TEST_F(DroppedFilesRun, RegularFilesGoToTheServicePageAtThePoint) {
  DropRun run(config);
  ASSERT_TRUE(run.started);
  ASSERT_TRUE(run.view().on_files_dropped) << "the content view reports drops";
  // The guard that keeps the engine's empty drop from the page comes
  // before the page's scripts, on the service's documents.
  EXPECT_NE(run.view().init_script.find(dropped_files_guard_script("https://brisquel.test")),
            std::string::npos);
  run.file("/home/u/a.txt", "first");
  run.file("/home/u/b.png", "second");
  run.file("/home/u/dir", "", LocalFile::Kind::Directory);
  run.file("/home/u/fifo", "", LocalFile::Kind::Other);
  run.drop({"/home/u/dir", "/home/u/a.txt", "/home/u/fifo", "/home/u/gone", "/home/u/b.png"});
  ASSERT_EQ(run.scripts(), 1u);
  const std::string& eval = run.platform.evaluated[0];
  EXPECT_EQ(eval.rfind("content|", 0), 0u);
  EXPECT_NE(eval.find("\"https://brisquel.test\""), std::string::npos);
  EXPECT_NE(eval.find("\"name\":\"a.txt\""), std::string::npos);
  EXPECT_NE(eval.find(base64("first")), std::string::npos);
  EXPECT_NE(eval.find("\"name\":\"b.png\",\"type\":\"image/png\""), std::string::npos);
  EXPECT_NE(eval.find(base64("second")), std::string::npos);
  EXPECT_EQ(eval.find("\"dir\""), std::string::npos);
  EXPECT_EQ(eval.find("\"fifo\""), std::string::npos);
  EXPECT_NE(eval.find("const x = 100.0, y = 50.0;"), std::string::npos);
  // Only what was admitted is read.
  EXPECT_TRUE(run.read("/home/u/a.txt"));
  EXPECT_FALSE(run.read("/home/u/dir"));
  EXPECT_FALSE(run.read("/home/u/fifo"));
}

TEST_F(DroppedFilesRun, ThePointIsInThePagesPixelsUnderTheZoom) {
  DropRun run(config);
  run.file("/home/u/a.txt", "first");
  run.app.zoom.percent = 200;
  run.drop({"/home/u/a.txt"}, 300, 90);
  ASSERT_EQ(run.scripts(), 1u);
  EXPECT_NE(run.platform.evaluated[0].find("const x = 150.0, y = 45.0;"), std::string::npos);
}

TEST_F(DroppedFilesRun, NoPageButTheServicesGetsFiles) {
  for (const char* shown : {"https://other.test/", "http://brisquel.test/", "data:text/html,x",
                            "blob:https://brisquel.test/5c1d", "about:blank", ""}) {
    DropRun run(config);
    run.file("/home/u/a.txt", "first");
    run.platform.documents[kContentView] = shown;
    run.drop({"/home/u/a.txt"});
    EXPECT_EQ(run.scripts(), 0u) << shown;
    EXPECT_FALSE(run.read("/home/u/a.txt")) << shown;
  }
  DropRun run(config);
  run.file("/home/u/a.txt", "first");
  run.platform.documents[kContentView] = "https://brisquel.test/chat/7";
  run.drop({"/home/u/a.txt"});
  EXPECT_EQ(run.scripts(), 1u) << "a deeper page is the service's own";
}

TEST_F(DroppedFilesRun, TheBoundHoldsForTheWholeDrop) {
  DropRun run(config);
  run.file("/home/u/big", std::string(kMaxDroppedBytes - 3, 'x'));
  run.file("/home/u/small", "abc");
  run.file("/home/u/more", "d");
  run.drop({"/home/u/big", "/home/u/more", "/home/u/small"});
  ASSERT_EQ(run.scripts(), 1u);
  const std::string& eval = run.platform.evaluated[0];
  EXPECT_NE(eval.find("\"name\":\"big\""), std::string::npos);
  EXPECT_EQ(eval.find("\"name\":\"small\""), std::string::npos) << "past the bound";
  EXPECT_NE(eval.find("\"name\":\"more\""), std::string::npos) << "within it";
  // One file alone over the bound, or none admitted: nothing at all.
  DropRun over(config);
  over.file("/home/u/huge", std::string(kMaxDroppedBytes + 1, 'x'));
  over.file("/home/u/dir", "", LocalFile::Kind::Directory);
  over.drop({"/home/u/huge", "/home/u/dir"});
  over.drop({});
  EXPECT_EQ(over.scripts(), 0u);
  EXPECT_FALSE(over.read("/home/u/huge"));
}

TEST_F(DroppedFilesRun, AnEngineThatDropsFilesItselfIsLeftToIt) {
  DropRun run(config);
  run.file("/home/u/a.txt", "first");
  run.platform.engine_facts.engine_major = 2;
  run.platform.engine_facts.engine_minor = 52;
  set_up_web_engine(run.app);
  run.drop({"/home/u/a.txt"});
  EXPECT_EQ(run.scripts(), 0u);
  run.platform.engine_facts.engine_minor = 50;
  set_up_web_engine(run.app);
  run.drop({"/home/u/a.txt"});
  EXPECT_EQ(run.scripts(), 1u);
}

}  // namespace
}  // namespace brisquel
