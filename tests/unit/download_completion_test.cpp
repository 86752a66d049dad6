#include "core/web/download_completion.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace brisquel {
namespace {

using Header = std::optional<std::string>;
constexpr std::nullopt_t none = std::nullopt;

struct CompletionCase {
  const char* what;
  unsigned status;
  Header length;
  Header range;
  Header encoding;
  Header transfer;
  std::uint64_t received;
  bool whole;
};

TEST(DownloadCompletion, WholeOnlyWhenWhatArrivedIsWhatWasDeclared) {
  const CompletionCase cases[] = {
      {"all the declared bytes", 200, "307200", none, none, none, 307200, true},
      {"half the declared bytes", 200, "307200", none, none, none, 153600, false},
      {"nothing of a declared body", 200, "10", none, none, none, 0, false},
      {"one byte short", 200, "307200", none, none, none, 307199, false},
      {"more than declared", 200, "10", none, none, none, 11, false},
      {"an empty file", 200, "0", none, none, none, 0, true},
      {"a length sent twice alike", 200, "10, 10", none, none, none, 10, true},
      {"a length sent twice alike, short", 200, "10,10", none, none, none, 5, false},
      // Lengths the engine could not have framed the body by.
      {"lengths that disagree", 200, "10, 20", none, none, none, 5, true},
      {"an unreadable length", 200, "ten", none, none, none, 5, true},
      {"a negative length", 200, "-1", none, none, none, 5, true},
      {"no length", 200, none, none, none, none, 12345, true},
      {"no length, nothing", 200, none, none, none, none, 0, true},
      // Chunks frame the body; the engine alone sees their end.
      {"chunks", 200, none, none, none, "chunked", 153600, true},
      {"chunks and a length", 200, "307200", none, none, "chunked", 153600, true},
      // The length counts encoded bytes, the engine received decoded ones.
      {"gzip, more decoded", 200, "1000", none, "gzip", none, 5000, true},
      {"gzip, fewer decoded", 200, "1000", none, "gzip", none, 500, true},
      {"identity encoding, short", 200, "1000", none, "identity", none, 500, false},
      {"identity encoding, whole", 200, "1000", none, "Identity", none, 1000, true},
      // Not HTTP: a data: or blob: address.
      {"not HTTP", 0, none, none, none, none, 42, true},
      // A range on a whole answer means nothing.
      {"a range on a 200", 200, "100", "bytes 0-49/200", none, none, 100, true},
      // A partial answer is the file only when it is all of it.
      {"the whole range", 206, "300", "bytes 0-299/300", none, none, 300, true},
      {"the first half", 206, "150", "bytes 0-149/300", none, none, 150, false},
      {"the second half", 206, "150", "bytes 150-299/300", none, none, 150, false},
      {"the whole range, cut short", 206, "300", "bytes 0-299/300", none, none, 200, false},
      {"a range of unknown total", 206, "150", "bytes 0-149/*", none, none, 150, false},
      {"a range unit in capitals", 206, "300", "BYTES 0-299/300", none, none, 300, true},
      {"no range", 206, "300", none, none, none, 300, false},
      {"an unreadable range", 206, "300", "bytes 0-299", none, none, 300, false},
      {"a range past its total", 206, "300", "bytes 0-299/200", none, none, 300, false},
      {"a range of another unit", 206, "300", "items 0-299/300", none, none, 300, false},
  };
  for (const CompletionCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto judged = check_download_complete(
        DownloadArrival{c.status, c.length, c.range, c.encoding, c.transfer, c.received});
    EXPECT_EQ(judged.ok(), c.whole) << (judged ? std::string() : judged.reason());
    if (!judged) EXPECT_FALSE(judged.reason().empty());
  }
}

TEST(DownloadCompletion, SaysWhatWasMissing) {
  const auto short_body =
      check_download_complete(DownloadArrival{200, "307200", none, none, none, 153600});
  ASSERT_FALSE(short_body.ok());
  EXPECT_EQ(short_body.reason(), "153600 bytes of 307200 bytes arrived");
  const auto part =
      check_download_complete(DownloadArrival{206, "150", "bytes 0-149/300", none, none, 150});
  ASSERT_FALSE(part.ok());
  EXPECT_EQ(part.reason(), "only bytes 0-149 of 300 bytes were sent");
}

}  // namespace
}  // namespace brisquel
