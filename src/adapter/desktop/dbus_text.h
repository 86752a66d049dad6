// Texts that go out on the session bus. D-Bus strings must be valid UTF-8
// without NUL bytes, and GVariant refuses anything else, so a stray byte from
// a page or a translation must never cost the whole message.
#pragma once

#include <glib.h>

#include <string>
#include <string_view>

#include "adapter/platform/gobject_ptr.h"

namespace brisquel::adapter {

// The text itself when it is valid UTF-8 without NUL bytes; otherwise every
// offending byte sequence replaced by U+FFFD.
inline std::string dbus_text(std::string_view text) {
  if (g_utf8_validate_len(text.data(), text.size(), nullptr)) return std::string(text);
  CharPtr valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
  return valid.get();
}

}  // namespace brisquel::adapter
