// Spell checking: the installed dictionaries, as Enchant (the engine's own
// spell checker) lists them, and the languages the logic matched to the
// user's turned on.
#include "adapter/web/spell_checking.h"

#include <enchant.h>

#include <string>
#include <vector>

#include "adapter/platform/gobject_ptr.h"
#include "core/base/report.h"

namespace brisquel::adapter {
namespace {

using BrokerPtr = Owned<EnchantBroker, enchant_broker_free>;

}  // namespace

std::vector<std::string> installed_dictionaries() {
  std::vector<std::string> names;
  BrokerPtr broker(enchant_broker_init());
  if (!broker) return names;
  enchant_broker_list_dicts(
      broker.get(),
      [](const char* tag, const char*, const char*, const char*, void* data) {
        if (tag) static_cast<std::vector<std::string>*>(data)->push_back(tag);
      },
      &names);
  return names;
}

void enable_spell_checking(WebKitWebContext* context, const std::vector<std::string>& languages) {
  if (languages.empty()) {
    webkit_web_context_set_spell_checking_enabled(context, FALSE);
    report::debug("spell checking off: no language to check in");
    return;
  }
  std::vector<const char*> list;
  for (const auto& language : languages) list.push_back(language.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_spell_checking_languages(context, list.data());
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
  // What the engine took, which drops a dictionary it cannot load.
  std::string taken;
  if (const gchar* const* set = webkit_web_context_get_spell_checking_languages(context)) {
    for (; *set; ++set) taken += (taken.empty() ? "" : " ") + std::string(*set);
  }
  report::debug("spell checking in: " + taken);
}

}  // namespace brisquel::adapter
