// Start at login: the user's XDG autostart entry for the client. The switch
// is on whenever an entry is there, also one the user copied by hand; the
// client removes only an entry it wrote itself, known by its marker key.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/base/files.h"
#include "core/base/result.h"

namespace brisquel {

// The key that marks an entry as written by the client.
inline constexpr std::string_view kAutostartMarker = "X-Brisquel-Written=true";

// $XDG_CONFIG_HOME/autostart/app.brisquel.desktop.desktop (the configuration
// base's rules), or nothing without one.
std::optional<std::string> autostart_path(const Environment& env);

enum class Autostart { Off, Written, ByHand };

Autostart autostart_state(const Environment& env);

// One argument of an Exec line in the Desktop Entry's safe form: in double
// quotes, with ", `, $ and \ escaped, then escaped again as a string value
// (\ doubled) and % doubled. Fails for what an Exec line cannot carry
// (control characters, text that is not UTF-8).
Result<std::string> quote_exec_argument(std::string_view argument);

// The entry that starts program in the background at login.
Result<std::string> autostart_entry(const std::string& program);

// The program the entry starts: the installed binary when it is there, else
// the one running (nothing when neither is known).
std::string autostart_program(const std::string& installed_binary);

// Turns start at login on (writes the entry, unless one is there already) or
// off (removes the entry when the client wrote it; an entry put there by
// hand stays, and that is a failure the user is told of).
Status set_autostart(bool on, const std::string& program, const Environment& env);

}  // namespace brisquel
