/*
 * Checks the body text given to a notification server, escaped or unchanged, and the test of its
 * capability list for markup support.
 */
#include "core/service/notification_body.h"

#include <gtest/gtest.h>

namespace brisquel {
namespace {

TEST(NotificationBody, MarkupServersGetTheTextEscapedOthersGetItAsItIs) {
  struct Case {
    std::string text, for_markup;
  };
  // Only &, < and > become entities; quotes stay. An ampersand is escaped even inside an entity,
  // so "&amp;" becomes "&amp;amp;". The carriage return is written as &#13; because an XML parser
  // would fold a raw "\r\n" into "\n".
  const Case cases[] = {
      {"sent you a message", "sent you a message"},
      {"<b>x</b> <a href=\"file:///etc/passwd\">y</a>",
       "&lt;b&gt;x&lt;/b&gt; &lt;a href=\"file:///etc/passwd\"&gt;y&lt;/a&gt;"},
      // Entities the site wrote are text too: shown as typed, not decoded.
      {"&amp; &lt;b&gt; &#x202E;", "&amp;amp; &amp;lt;b&amp;gt; &amp;#x202E;"},
      {"1 < 2 > 0 & <b>never closed", "1 &lt; 2 &gt; 0 &amp; &lt;b&gt;never closed"},
      {"it's \"quoted\"", "it's \"quoted\""},
      {"", ""},
      {"\xE2\x80\xAE\xF0\x9F\x98\x80\n\t\x01", "\xE2\x80\xAE\xF0\x9F\x98\x80\n\t\x01"},
      {"a\r\nb", "a&#13;\nb"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(notification_body(c.text, true), c.for_markup) << c.text;
    EXPECT_EQ(notification_body(c.text, false), c.text) << c.text;
  }
}

// Names must match whole: "body-markup " with a trailing space does not count.
TEST(NotificationBody, OnlyTheBodyMarkupCapabilityMeansMarkup) {
  EXPECT_TRUE(reads_body_markup({"body", "body-markup", "actions"}));
  EXPECT_FALSE(reads_body_markup({"body", "body-hyperlinks", "body-images"}));
  EXPECT_FALSE(reads_body_markup({}));
  EXPECT_FALSE(reads_body_markup({"body-markup "}));
}

}  // namespace
}  // namespace brisquel
