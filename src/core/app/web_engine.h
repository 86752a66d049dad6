// How the web engine is set up for this user and machine: where it keeps
// its data and cache, its settings (cookies, certificates, compositing,
// media capture), the spelling languages and the web process's memory
// ceiling, decided from the environment the application holds and what the
// platform found on the machine. The web process always runs in the
// engine's sandbox: that is no setting.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/app/acceleration.h"
#include "core/app/memory_limit.h"
#include "core/app/platform.h"
#include "core/base/files.h"

namespace brisquel {

struct App;

// Which cookies the engine accepts.
enum class CookiePolicy { All, NoThirdParty, None };

// What a load does with a certificate that is not valid.
enum class TlsErrorsPolicy { Fail, Ignore };

// The engine's settings, each carried out as it stands. The defaults are
// the ones an engine set up before the logic decided gets.
struct WebEngineSettings {
  // Cookies only for the site shown: a frame or a resource of another site
  // neither sets nor reads any, so nothing follows the user across sites.
  CookiePolicy cookies = CookiePolicy::NoThirdParty;
  // The SQLite file cookies are kept in while the web data is kept on disk.
  std::optional<std::string> cookie_file;
  // A certificate that is not valid fails the load, with no exception to
  // grant: the offline page says so and the load is retried.
  TlsErrorsPolicy tls_errors = TlsErrorsPolicy::Fail;
  AccelerationPolicy acceleration = AccelerationPolicy::EngineDefault;
  // Camera, microphone and screen for the service, and media streams.
  bool media_stream = true;
  bool webrtc = true;
  bool media_source = true;
  // The engine's stand-in camera and microphone in place of the real ones:
  // BRISQUEL_MOCK_CAPTURE_DEVICES=1 exactly, a switch for the end-to-end
  // tests.
  bool mock_capture_devices = false;
  bool operator==(const WebEngineSettings&) const = default;
};

struct WebEngineSpec {
  // The client's own directories in the data and cache bases; with either
  // unknown the web data is kept in memory.
  std::optional<std::string> data_directory;
  std::optional<std::string> cache_directory;
  WebEngineSettings settings;
  // Dictionaries to check typing with; none turns spell checking off.
  std::vector<std::string> spelling_languages;
  WebMemoryPressure memory = web_memory_pressure(0);
};

// `usable_memory`: the machine's usable memory in bytes, 0 when unknown;
// `chosen_spelling`: the user's spelling languages, if chosen (see
// spelling_languages.h).
WebEngineSpec decide_web_engine(
    const Environment& env, const WebEngineFacts& facts, std::uint64_t usable_memory,
    const std::optional<std::vector<std::string>>& chosen_spelling = {});

// Asks the platform what the machine offers and sets its engine up for the
// application's environment and the user's preferences (which it also
// tells the installed dictionaries and those in force); before the first
// web view. The spelling languages wait for start_spell_checking.
void set_up_web_engine(App& app);

// Tells the engine the spelling languages in force, once the main window's
// page has started.
void start_spell_checking(App& app);

}  // namespace brisquel
