// The web engine's set-up; see web_engine.h.
#include "core/app/web_engine.h"

#include "core/app/app.h"
#include "core/base/report.h"
#include "core/service/packaged.h"
#include "core/web/dropped_files.h"
#include "core/web/pasted_image.h"
#include "core/web/spelling_languages.h"

namespace brisquel {

WebEngineSpec decide_web_engine(const Environment& env, const WebEngineFacts& facts,
                                std::uint64_t usable_memory,
                                const std::optional<std::vector<std::string>>& chosen_spelling) {
  WebEngineSpec desc;
  const std::string own = "/" + std::string(kIdentifier);
  if (auto data = data_base_directory(env)) desc.data_directory = *data + own;
  if (auto cache = cache_base_directory(env)) desc.cache_directory = *cache + own;
  if (desc.data_directory) desc.settings.cookie_file = *desc.data_directory + "/cookies.sqlite";
  desc.settings.acceleration = acceleration_policy(env, facts.gpu_render_node);
  desc.settings.mock_capture_devices = env.get("BRISQUEL_MOCK_CAPTURE_DEVICES") == "1";
  desc.spelling_languages = spelling_languages(chosen_spelling, env, facts.dictionaries);
  desc.memory = web_memory_ceiling(env, usable_memory);
  return desc;
}

void set_up_web_engine(App& app) {
  PreferencesState& state = app.preferences;
  WebEngineFacts facts = app.platform.web_engine_facts();
  app.engine_pastes_images = engine_pastes_images(facts.engine_major, facts.engine_minor);
  app.engine_drops_files = engine_drops_files(facts.engine_major, facts.engine_minor);
  WebEngineSpec desc =
      decide_web_engine(app.env, facts, usable_memory_bytes(), state.values.spelling_languages);
  state.dictionaries = std::move(facts.dictionaries);
  state.spelling = desc.spelling_languages;
  // The engine loads the dictionaries in this process when it is told them;
  // told once the page has started (start_spell_checking), they no longer
  // hold back the start of the web process.
  desc.spelling_languages.clear();
  app.platform.set_up_web_engine(desc);
}

void start_spell_checking(App& app) {
  if (app.preferences.spelling.empty()) {
    // The engine starts with spell checking off.
    report::debug("spell checking off: no language to check in");
    return;
  }
  report::ignored("cannot check spelling",
                  app.platform.set_spelling_languages(app.preferences.spelling));
}

}  // namespace brisquel
