// Whether a download the engine calls finished really arrived whole. The
// engine reports a body broken off by the network (a closed or reset
// connection before the declared length) as finished; only the response's
// own framing tells that half a file is not the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/base/result.h"

namespace brisquel {

// What the adapter knows of a download once the engine calls it finished.
// Header values are as the response sent them; nothing for a header it did
// not send, and all nothing for a response that is not HTTP (a data: or
// blob: address), which the network cannot cut short.
struct DownloadArrival {
  unsigned status = 0;  // the HTTP status; 0 when not HTTP
  std::optional<std::string> content_length;
  std::optional<std::string> content_range;
  std::optional<std::string> content_encoding;
  std::optional<std::string> transfer_encoding;
  std::uint64_t received = 0;  // bytes the engine wrote, after any decoding
};

// Ok when the bytes received are the whole file as the response declared
// it; a failure saying what was missing otherwise. A response that declares
// no length (a body ended by closing, or chunks whose end only the engine
// sees) is taken as whole; so is one whose declared length counts encoded
// bytes that the engine decoded.
Status check_download_complete(const DownloadArrival& arrival);

}  // namespace brisquel
