#include "core/service/document_origin.h"

#include <gtest/gtest.h>

#include <string>

#include "core/service/navigation.h"

namespace brisquel {
namespace {

struct OriginCase {
  const char* committed;
  std::string document;
  bool same;
};

// One table for the one check of "same site": the calling document against
// the committed one, and any address against the service.
TEST(DocumentOrigin, OnlyTheCommittedSchemeHostAndPortPass) {
  const std::string huge_path(1 << 20, 'a');
  const OriginCase cases[] = {
      {"https://brisquel.test:8443/base/", "https://brisquel.test:8443/base/inbox?x#y", true},
      {"https://brisquel.test:8443/base/", "https://brisquel.test:8443/", true},
      {"https://brisquel.test:8443/base/", "https://BRISQUEL.test:8443/other", true},
      // Other scheme, other port, the scheme's default port.
      {"https://brisquel.test:8443/base/", "http://brisquel.test:8443/base/", false},
      {"https://brisquel.test:8443/base/", "https://brisquel.test:8444/base/", false},
      {"https://brisquel.test:8443/base/", "https://brisquel.test/base/", false},
      {"https://brisquel.test/", "https://brisquel.test:443/x", true},
      // A longer host that starts like the committed one.
      {"https://brisquel.test:8443/", "https://brisquel.test.evil.example:8443/", false},
      {"https://brisquel.test/", "https://brisquel.testing/", false},
      {"https://brisquel.test:8443/", "https://brisquel.test:8443.evil/", false},
      // Userinfo does not change the origin, but cannot smuggle a host in.
      {"https://brisquel.test/", "https://user:secret@brisquel.test/", true},
      {"https://brisquel.test/", "https://brisquel.test@evil.example/", false},
      {"https://me@brisquel.test/", "https://brisquel.test/inbox", true},
      {"https://me@brisquel.test/", "https://evil.example/", false},
      // Percent-encoded host bytes decode to the same host.
      {"https://brisquel.test/", "https://%62risquel.test/", true},
      {"https://brisquel.test/", "https://brisquel%2Etest/", true},
      {"https://brisquel.test/", "https://brisquel%2Etest.evil/", false},
      // IPv6 hosts compare in their compressed form.
      {"http://[::1]:47801/", "http://[0:0:0:0:0:0:0:1]:47801/page", true},
      {"http://[::1]:47801/", "http://[::1]/page", false},
      {"http://[::1]:47801/", "http://[::2]:47801/page", false},
      {"http://127.0.0.1:47801/", "http://[::ffff:127.0.0.1]:47801/", false},
      // Packaged pages.
      {"brisquel://app/title-bar.html", "brisquel://app/index.html", true},
      {"brisquel://app/title-bar.html", "https://app/title-bar.html", false},
      // Text that only looks like the address.
      {"https://brisquel.test/", " https://evil.example/", false},
      {"https://brisquel.test/", "https://evil.example\\@brisquel.test/", false},
      // A backslash ends the host as a slash does.
      {"https://brisquel.test/", "https://brisquel.test\\@evil.example/", true},
      // A blob the service page made shares its origin, but is a document
      // of its own, never the service's page.
      {"https://brisquel.test/", "blob:https://brisquel.test/1b2c", false},
      {"https://brisquel.test/", "data:text/html,https://brisquel.test/", false},
      // Empty, unparsable and huge addresses.
      {"https://brisquel.test/", "", false},
      {"https://brisquel.test/", "brisquel.test", false},
      {"https://brisquel.test/", "https://brisquel.test/" + huge_path, true},
      {"https://brisquel.test/", "https://evil.example/" + huge_path, false},
      {"https://brisquel.test/", std::string(1 << 20, 'h'), false},
  };
  for (const OriginCase& c : cases) {
    auto committed = url::parse(c.committed);
    ASSERT_TRUE(committed) << c.committed;
    EXPECT_EQ(same_document_origin(c.document, *committed), c.same)
        << c.committed << " <- " << c.document.substr(0, 80);
    // The service check is the same check: a service at the committed address
    // counts the same documents as its pages.
    EXPECT_EQ(is_page_of(*committed, c.document), c.same)
        << c.committed << " <- " << c.document.substr(0, 80) << " (as the service)";
  }
}

}  // namespace
}  // namespace brisquel
