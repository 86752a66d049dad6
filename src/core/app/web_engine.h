// How the web engine is set up for this user and machine: where it keeps
// its data and cache, whether it composits, the spelling languages and the
// web process's memory ceiling, decided from the environment the
// application holds and what the platform found on the machine.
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

struct WebEngineSpec {
  // The client's own directories in the data and cache bases; with either
  // unknown the web data is kept in memory.
  std::optional<std::string> data_directory;
  std::optional<std::string> cache_directory;
  AccelerationPolicy acceleration = AccelerationPolicy::EngineDefault;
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
// web view.
void set_up_web_engine(App& app);

}  // namespace brisquel
