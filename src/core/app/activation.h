// What a start of the client was handed by whoever launched it to let its
// window come to the front: a Wayland activation token or an X11 startup
// notification id, and the X server timestamp that such an id carries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/files.h"

namespace brisquel {

// XDG_ACTIVATION_TOKEN when set and non-empty, else DESKTOP_STARTUP_ID when
// set and non-empty. Launchers on Wayland set the first, on X11 the second;
// either one is what the compositor or window manager accepts to focus the
// window. GTK clears DESKTOP_STARTUP_ID when it starts, so read this first.
std::optional<std::string> launch_activation_token(const Environment& env);

// The X server time of the user action that led to the launch, from a
// startup notification id of the form "…_TIME<digits>" (the last "_TIME" in
// the id, followed by decimal digits to its end, within 32 bits). Nothing
// for a Wayland token or any other id.
std::optional<std::uint32_t> startup_id_timestamp(std::string_view id);

}  // namespace brisquel
