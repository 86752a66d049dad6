#include "core/service/packaged.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace brisquel {

TEST(Packaged, HoldsExactlyTheFiveFiles) {
  ASSERT_EQ(kPackagedFileCount, 5u);
  for (auto path : {"/index.html", "/title-bar.html", "/fonts/inter-latin-5.3.0.woff2",
                    "/fonts/inter-latin-ext-5.3.0.woff2", "/fonts/Inter-LICENSE.txt"}) {
    EXPECT_TRUE(packaged_file(path).has_value()) << path;
  }
  EXPECT_FALSE(packaged_file("/missing.html"));
  EXPECT_FALSE(packaged_file("index.html"));
  EXPECT_FALSE(packaged_file("/../index.html"));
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
