// Maps the path of a request for a packaged file (the path part of an
// address such as brisquel://app/fonts/x.woff2) to a key of the packaged
// table. Pure text work: the table is the only thing ever consulted.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brisquel {

inline constexpr std::string_view kPackagedScheme = "brisquel";
inline constexpr std::string_view kPackagedHost = "app";

// Percent-decodes, resolves "." and ".." segments and answers the absolute
// table key ("/" means "/index.html"). Refuses a path that is not absolute,
// climbs above the root, or decodes to a separator or control character.
std::optional<std::string> packaged_table_path(std::string_view request_path);

}  // namespace brisquel
