// The site bridge: the script injected into every top-level document of the
// `content` web view, which gives the service's own pages brisquelDesktop,
// reports their theme and asks for update offers; and the native side of the
// `unread` command.
#pragma once

#include <cstdint>
#include <string>

namespace brisquel {

struct App;

// The bridge script with the service origin written in as a JSON string.
std::string bridge_script(const std::string& service_origin);

void unread_command(App& app, std::uint32_t count);
void set_unread_badge(App& app, std::uint32_t count);

}  // namespace brisquel
