// The autostart entry; see autostart.h.
#include "core/app/autostart.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/base/utf8.h"
#include "core/service/packaged.h"

namespace brisquel {
namespace {

// Turns start at login on and off through one desktop entry on disk, and tells whose entry is
// there. That file is the sole state: set_autostart first asks autostart_state, which reads it
// anew, so a change by the user counts at the next call. The marker line that autostart_entry puts
// in is what written_by_us looks for later.
constexpr std::size_t kMaxEntryBytes = 64 * 1024;

// Compares whole lines, so a marker with a trailing space or inside a longer line does not count.
// For two lines "a" and "b" (size 3) the starts are 0 and 2; then start is 4 and the loop ends.
bool written_by_us(const std::string& text) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (std::string_view(text).substr(start, end - start) == kAutostartMarker) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::optional<std::string> autostart_path(const Environment& env) {
  auto base = config_base_directory(env);
  if (!base) return std::nullopt;
  return *base + "/autostart/" + std::string(kIdentifier) + ".desktop";
}

Autostart autostart_state(const Environment& env) {
  const auto path = autostart_path(env);
  if (!path) return Autostart::Off;
  std::error_code error;
  if (!std::filesystem::exists(*path, error)) return Autostart::Off;
  auto text = read_regular_file(*path, kMaxEntryBytes);
  // An entry that is there but gives no text counts as put there by hand, so set_autostart leaves
  // it alone.
  return text && written_by_us(*text) ? Autostart::Written : Autostart::ByHand;
}

// The path /opt/a$b becomes "/opt/a\\$b": reading that as a string value leaves \$, and reading
// the Exec line then leaves $.
Result<std::string> quote_exec_argument(std::string_view argument) {
  if (!utf8::is_valid(argument)) return fail("not UTF-8 text");
  std::string quoted = "\"";
  for (char c : argument) {
    // Without the cast, a signed char would make the bytes of non-ASCII letters negative, and they
    // would be refused as control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      return fail("holds a control character");
    }
    switch (c) {
      case '"':
      case '`':
      case '$':
        quoted += "\\\\";  // the Exec rules' \, doubled as a string value
        quoted += c;
        break;
      case '\\':
        quoted += "\\\\\\\\";  // the Exec rules' \\, each \ doubled as a string value
        break;
      case '%':
        quoted += "%%";
        break;
      default:
        quoted += c;
    }
  }
  quoted += '"';
  return quoted;
}

Result<std::string> autostart_entry(const std::string& program) {
  auto exec = quote_exec_argument(program);
  if (!exec) return fail("cannot name " + program + " in an autostart entry: " + exec.reason());
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Version=1.4\n"
         "Name=" +
         std::string(kProductName) +
         "\n"
         "Exec=" +
         *exec +
         " --background\n"
         "Icon=" +
         std::string(kIdentifier) +
         "\n"
         "Terminal=false\n"
         "StartupNotify=false\n"
         "NoDisplay=true\n"
         "X-GNOME-Autostart-enabled=true\n" +
         std::string(kAutostartMarker) + "\n";
}

std::string autostart_program(const std::string& installed_binary) {
  if (!installed_binary.empty() && ::access(installed_binary.c_str(), X_OK) == 0) {
    return installed_binary;
  }
  std::error_code error;
  auto running = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? installed_binary : running.string();
}

Status set_autostart(bool on, const std::string& program, const Environment& env) {
  const auto path = autostart_path(env);
  if (!path) return fail("no configuration directory for an autostart entry");
  const Autostart state = autostart_state(env);
  if (on) {
    // Whatever entry is there counts as on and is not rewritten, even if it starts another
    // program.
    if (state != Autostart::Off) return {};
    auto entry = autostart_entry(program);
    if (!entry) return entry.error();
    return write_file_atomically(*path, *entry);
  }
  if (state == Autostart::Off) return {};
  if (state == Autostart::ByHand) return fail(*path + " was put there by hand; it stays");
  // An entry that vanished since its state was read is as good as removed.
  if (std::remove(path->c_str()) != 0 && errno != ENOENT) {
    return fail("cannot remove " + *path + ": " + std::strerror(errno));
  }
  return {};
}

}  // namespace brisquel
