#include "core/web/download_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/utf8.h"

namespace brisquel {
namespace {

struct NameCase {
  std::string suggested;
  std::string safe;
};

TEST(DownloadNames, ReducesTheSuggestionToASafeBaseName) {
  using namespace std::string_literals;
  const std::vector<NameCase> cases = {
      {"report.pdf", "report.pdf"},
      {"Übersicht März.xlsx", "Übersicht März.xlsx"},
      {"photo 2.final.jpeg", "photo 2.final.jpeg"},
      // Path separators: only the last component stays.
      {"../../.bashrc", "bashrc"},
      {"/etc/passwd", "passwd"},
      {"C:\\Users\\me\\notes.txt", "notes.txt"},
      {"dir/", "download"},
      {"a/..", "download"},
      // Leading dots and white space, at either end and interleaved.
      {".hidden", "hidden"},
      {"...", "download"},
      {". . .x", "x"},
      {"  name.txt  ", "name.txt"},
      {"name.", "name"},
      {"\u00A0\u3000name\u2003", "name"},
      // Control characters and the marks that reorder what is shown.
      {"a\nb\tc\r.txt", "abc.txt"},
      {"nul\0l.txt"s, "null.txt"},
      {"del\x7f.txt", "del.txt"},
      {"c1\u0085\u009f.txt", "c1.txt"},
      {"invoice\u202Etxt.exe", "invoicetxt.exe"},
      {"\u2066x\u2069\u200E\u200F\u061C.png", "x.png"},
      {"line\u2028break", "linebreak"},
      // Broken UTF-8 becomes visible, never passed on.
      {"caf\xe9.txt", "caf_.txt"},
      {"\xff\xfe", "__"},
      {"\xc3", "_"},
      {"\xed\xa0\x80.txt", "___.txt"},
      // Nothing usable left.
      {"", "download"},
      {"   ", "download"},
      {"\n\t", "download"},
      {".", "download"},
      {"..", "download"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(safe_download_name(c.suggested), c.safe) << c.suggested;
  }
}

TEST(DownloadNames, KeepsTheExtensionOfALongName) {
  const std::string long_stem(300, 'a');
  EXPECT_EQ(safe_download_name(long_stem + ".tar.gz"),
            std::string(kMaxDownloadNameBytes - 7, 'a') + ".tar.gz");
  EXPECT_EQ(safe_download_name(long_stem), std::string(kMaxDownloadNameBytes, 'a'));
  // Cut on a character boundary, never inside "ü" (two bytes).
  std::string umlauts;
  for (int i = 0; i < 150; ++i) umlauts += "ü";
  const std::string cut = safe_download_name(umlauts + ".pdf");
  EXPECT_TRUE(utf8::is_valid(cut));
  EXPECT_LE(cut.size(), kMaxDownloadNameBytes);
  EXPECT_EQ(cut, umlauts.substr(0, 196) + ".pdf");
  // A long "extension" is just more of the name.
  const std::string no_extension = safe_download_name("x." + long_stem);
  EXPECT_EQ(no_extension.size(), kMaxDownloadNameBytes);
  EXPECT_EQ(no_extension.substr(0, 2), "x.");
}

struct NumberCase {
  std::string name;
  unsigned n;
  std::string numbered;
};

TEST(DownloadNames, NumbersBeforeTheExtension) {
  const std::vector<NumberCase> cases = {
      {"report.pdf", 0, "report.pdf"},
      {"report.pdf", 1, "report (1).pdf"},
      {"report.pdf", 12, "report (12).pdf"},
      {"archive.tar.gz", 1, "archive (1).tar.gz"},
      {"archive.TAR.XZ", 2, "archive (2).TAR.XZ"},
      {"backup.tar", 1, "backup (1).tar"},
      {".tar.gz", 1, ".tar (1).gz"},
      {"README", 1, "README (1)"},
      {".bashrc", 1, ".bashrc (1)"},
      {"name.", 1, "name. (1)"},
      {"v1.2 final draft", 1, "v1.2 final draft (1)"},
      {"Minutes v2.final draft", 1, "Minutes v2.final draft (1)"},
      {"x.averyveryverylongextension", 1, "x.averyveryverylongextension (1)"},
      {"report (1).pdf", 1, "report (1) (1).pdf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(numbered_name(c.name, c.n), c.numbered) << c.name << " " << c.n;
  }
}

}  // namespace
}  // namespace brisquel
