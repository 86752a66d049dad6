#include "packaged.h"

#include <gtest/gtest.h>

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

TEST(Packaged, DefaultIconIs32x32Rgba) {
  Icon icon = default_window_icon();
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  ASSERT_NE(icon.rgba, nullptr);
}

}  // namespace brisquel
