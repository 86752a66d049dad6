// Reading the launcher's activation token and the timestamp in a startup
// notification id.
#include "core/app/activation.h"

#include <charconv>
#include <system_error>

namespace brisquel {

std::optional<std::string> launch_activation_token(const Environment& env) {
  for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
    auto value = env.get(name);
    if (value && !value->empty()) return value;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> startup_id_timestamp(std::string_view id) {
  constexpr std::string_view marker = "_TIME";
  const auto at = id.rfind(marker);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view digits = id.substr(at + marker.size());
  if (digits.empty()) return std::nullopt;
  std::uint32_t time = 0;
  const char* end = digits.data() + digits.size();
  // from_chars takes no sign or space, and reports values beyond 32 bits.
  auto [stop, error] = std::from_chars(digits.data(), end, time);
  if (error != std::errc{} || stop != end) return std::nullopt;
  return time;
}

}  // namespace brisquel
