// Downloads through the application, step by step as the adapter reports
// them, over the fake platform and a real download directory: the name,
// the file kept or removed, and the notification.
#include "core/app/file_downloads.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "client_run.h"

namespace brisquel {
namespace {

namespace fs = std::filesystem;

class FileDownloads : public ::testing::Test {
 protected:
  FileDownloads() : run(config) {}

  // The engine writes the body into the partial file it was given.
  static void engine_writes(const std::string& partial, const std::string& body) {
    testing::write_bytes(partial, body);
  }
  static DownloadArrival arrival(std::uint64_t received, std::optional<std::string> length) {
    DownloadArrival a;
    a.status = 200;
    a.content_length = length;
    a.received = received;
    return a;
  }
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(downloads.path())) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  testing::ScratchConfig config;
  testing::ScratchDir downloads;
  testing::ClientRun run;
};

TEST_F(FileDownloads, ADownloadIsNamedKeptAndAnnounced) {
  auto first = start_download(run.app);
  auto partial = first->destination("../../etc/report.pdf", downloads.str());
  ASSERT_TRUE(partial) << partial.reason();
  EXPECT_EQ(*partial, downloads.str() + "/.report.pdf.part");
  // A second download of the same name, while the first still runs, gets
  // the next number.
  auto second = start_download(run.app);
  auto second_partial = second->destination("report.pdf", downloads.str());
  ASSERT_TRUE(second_partial);
  engine_writes(*partial, "12345");
  first->destination_created();
  first->finished(arrival(5, "5"));
  EXPECT_EQ(testing::read_bytes(downloads.path() / "report.pdf"), "12345");
  ASSERT_EQ(run.platform.notifications.size(), 1u);
  EXPECT_EQ(run.platform.notifications[0].first, "Download finished");
  EXPECT_EQ(run.platform.notifications[0].second,
            "\u201Creport.pdf\u201D was saved in " + downloads.str() + ".");
  engine_writes(*second_partial, "678");
  second->finished(arrival(3, "3"));
  EXPECT_EQ(entries(), (std::vector<std::string>{"report (1).pdf", "report.pdf"}));
  EXPECT_EQ(run.platform.notifications.size(), 2u);
}

TEST_F(FileDownloads, ABodyCutShortIsRemovedAndSaidSo) {
  auto d = start_download(run.app);
  auto partial = d->destination("big.iso", downloads.str());
  ASSERT_TRUE(partial);
  engine_writes(*partial, "half");
  d->finished(arrival(4, "1000"));
  EXPECT_TRUE(entries().empty());
  ASSERT_EQ(run.platform.notifications.size(), 1u);
  EXPECT_EQ(run.platform.notifications[0],
            (std::pair<std::string, std::string>{
                "Download failed",
                "\u201Cbig.iso\u201D could not be downloaded: the connection "
                "ended before the whole file arrived"}));
}

TEST_F(FileDownloads, AFailureRemovesOnlyItsOwnPartialFileAndIsAnnouncedOnce) {
  auto d = start_download(run.app);
  auto partial = d->destination("a.txt", downloads.str());
  ASSERT_TRUE(partial);
  d->failed("Connection reset");
  d->finished(arrival(0, std::nullopt));  // the engine reports finished after failed
  EXPECT_TRUE(entries().empty());
  ASSERT_EQ(run.platform.notifications.size(), 1u);
  EXPECT_EQ(run.platform.notifications[0].second,
            "\u201Ca.txt\u201D could not be downloaded: Connection reset");

  // A file that took the partial file's place after the failure's cleanup
  // began is another download's, and stays.
  auto other = start_download(run.app);
  auto other_partial = other->destination("b.txt", downloads.str());
  ASSERT_TRUE(other_partial);
  // Moved aside rather than removed, so the new file cannot reuse its inode.
  fs::rename(*other_partial, downloads.path() / "moved-aside");
  engine_writes(*other_partial, "someone else's");
  other->failed("");
  EXPECT_EQ(testing::read_bytes(*other_partial), "someone else's");
  EXPECT_EQ(run.platform.notifications.back().second,
            "\u201Cb.txt\u201D could not be downloaded: unknown error");
}

TEST_F(FileDownloads, ADownloadAbandonedAtTheEndLeavesNothingAndSaysNothing) {
  auto d = start_download(run.app);
  auto partial = d->destination("slow.bin", downloads.str());
  ASSERT_TRUE(partial);
  engine_writes(*partial, "some of it");
  d->destination_created();
  d->abandon();
  EXPECT_TRUE(entries().empty());
  // Whatever the engine reports afterwards changes nothing and announces
  // nothing: the platform may be gone by then.
  d->failed("Download was cancelled");
  d->finished(arrival(10, "10"));
  EXPECT_TRUE(entries().empty());
  EXPECT_TRUE(run.platform.notifications.empty());

  // A download that already ended keeps its file.
  auto done = start_download(run.app);
  auto done_partial = done->destination("done.bin", downloads.str());
  ASSERT_TRUE(done_partial);
  engine_writes(*done_partial, "1234");
  done->finished(arrival(4, "4"));
  done->abandon();
  EXPECT_EQ(entries(), (std::vector<std::string>{"done.bin"}));
}

TEST_F(FileDownloads, AGiveUpIsAnnouncedWithItsOwnReason) {
  auto d = start_download(run.app);
  // The download directory lies below a file: nothing can be reserved.
  testing::write_bytes(downloads.path() / "file", "x");
  auto partial = d->destination("a.txt", downloads.str() + "/file/below");
  ASSERT_FALSE(partial);
  EXPECT_TRUE(run.platform.notifications.empty());  // the adapter cancels first
  d->failed("Download was cancelled");
  ASSERT_EQ(run.platform.notifications.size(), 1u);
  EXPECT_NE(run.platform.notifications[0].second.find(partial.reason()), std::string::npos);

  // The adapter could not hand the reserved file over: it goes again.
  auto handed = start_download(run.app);
  ASSERT_TRUE(handed->destination("c.txt", downloads.str()));
  handed->give_up("the partial file has no address");
  handed->failed("Download was cancelled");
  EXPECT_EQ(entries(), std::vector<std::string>{"file"});
  EXPECT_EQ(run.platform.notifications.back().second,
            "\u201Cc.txt\u201D could not be downloaded: the partial file has no address");
}

}  // namespace
}  // namespace brisquel
