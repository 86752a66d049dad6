/*
 * Runs a table of request paths through packaged_table_path and compares each result with the
 * expected table key, or with nullopt for a path that must be refused.
 */
#include "core/service/packaged_path.h"

#include <gtest/gtest.h>

namespace brisquel {
namespace {

TEST(PackagedPath, MapsRequestPathsToTableKeys) {
  struct Case {
    const char* request;
    std::optional<std::string> key;
  };
  // A path that resolves to the root gives /index.html, as /fonts/.. does. A percent sign without
  // two hex digits after it stays literal, while %2e%2e is refused above the root just as plain
  // dots are.
  const Case cases[] = {
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/fonts/inter-latin-5.3.0.woff2", "/fonts/inter-latin-5.3.0.woff2"},
      {"/fonts/../title-bar.html", "/title-bar.html"},
      {"/./fonts/./Inter-LICENSE.txt", "/fonts/Inter-LICENSE.txt"},
      {"/%66onts/Inter-LICENSE.txt", "/fonts/Inter-LICENSE.txt"},
      {"/fonts/", "/fonts/"},
      {"/fonts/..", "/index.html"},
      {"/100%", "/100%"},
      // Never above the root, and never through encoded separators.
      {"/../index.html", std::nullopt},
      {"/fonts/../../etc/passwd", std::nullopt},
      {"/%2e%2e/index.html", std::nullopt},
      {"/fonts%2F..%2Findex.html", std::nullopt},
      {"/fonts%5cindex.html", std::nullopt},
      {"/index.html%00.txt", std::nullopt},
      {"index.html", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(packaged_table_path(c.request), c.key) << c.request;
  }
}

}  // namespace
}  // namespace brisquel
