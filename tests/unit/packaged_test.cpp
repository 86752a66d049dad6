#include "core/service/packaged.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace brisquel {

// Every file a packaged page loads is packaged too, at the path the page's
// own address resolves it to: a page that names a file the build left out
// would draw without its font.
TEST(Packaged, EveryFileAPageLoadsIsPackaged) {
  for (const char* page : {"/index.html", "/title-bar.html"}) {
    auto file = packaged_file(page);
    ASSERT_TRUE(file) << page;
    const std::string& html = file->content;
    std::size_t references = 0;
    for (std::string_view opening : {"url(\"", "src=\"", "href=\""}) {
      for (auto at = html.find(opening); at != std::string::npos; at = html.find(opening, at + 1)) {
        const auto start = at + opening.size();
        const std::string target = html.substr(start, html.find('"', start) - start);
        if (target.empty() || target.find(':') != std::string::npos || target[0] == '#') continue;
        ++references;
        const std::string path = target[0] == '/' ? target : "/" + target;
        EXPECT_TRUE(packaged_file(path)) << page << " loads " << target;
      }
    }
    if (std::string_view(page) == "/title-bar.html") EXPECT_GT(references, 0u);
  }
  // A packaged font ships with its license.
  EXPECT_TRUE(packaged_file("/fonts/Inter-LICENSE.txt"));
}

TEST(Packaged, FindsOnlyCanonicalPaths) {
  EXPECT_FALSE(packaged_file("/missing.html"));
  EXPECT_FALSE(packaged_file("index.html"));
  EXPECT_FALSE(packaged_file("/../index.html"));
  EXPECT_FALSE(packaged_file("/fonts/../index.html"));
  EXPECT_FALSE(packaged_file("//index.html"));
  EXPECT_FALSE(packaged_file(""));
}

TEST(Packaged, DecompressesToTheOriginalWithItsType) {
  auto index = packaged_file("/index.html");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->content_type, "text/html; charset=utf-8");
  EXPECT_NE(index->content.find("<title>brisquel</title>"), std::string::npos);
  EXPECT_EQ(packaged_file("/fonts/inter-latin-5.3.0.woff2")->content_type, "font/woff2");
}

// The icon is a rounded square on a transparent ground: the corners must be
// clear and the middle opaque, which also proves the channel order (alpha
// last) and that the pixels are the drawn icon, not an empty table.
TEST(Packaged, DefaultIconIs32x32RgbaOfTheDrawnIcon) {
  Icon icon = default_window_icon();
  ASSERT_EQ(icon.width, 32u);
  ASSERT_EQ(icon.height, 32u);
  auto alpha = [&](std::uint32_t x, std::uint32_t y) { return icon.rgba[(y * 32 + x) * 4 + 3]; };
  for (auto [x, y] : {std::pair{0u, 0u}, {31u, 0u}, {0u, 31u}, {31u, 31u}}) {
    EXPECT_EQ(alpha(x, y), 0) << x << "," << y;
  }
  EXPECT_EQ(alpha(16, 16), 255);
  const std::uint8_t* middle = icon.rgba + (16 * 32 + 16) * 4;
  // Its colour is a blue violet: blue the strongest channel.
  EXPECT_GT(middle[2], middle[0]);
  EXPECT_GT(middle[2], middle[1]);
}

}  // namespace brisquel
