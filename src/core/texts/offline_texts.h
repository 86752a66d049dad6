// The texts of the offline page, the client's own page shown when the service
// cannot be reached, in the six languages of the client.
#pragma once

#include <string_view>

#include "core/texts/texts.h"

namespace brisquel {

struct OfflineTexts {
  std::string_view lang;         // the page's language tag
  std::string_view heading;      // also the page's title
  std::string_view hint;         // what the user can do, and that it retries by itself
  std::string_view reason;       // the label before the engine's reason
  std::string_view try_again;    // the button
  std::string_view certificate;  // the reason when the service's certificate was refused
};

const OfflineTexts& offline_texts_for(Language language);

// The texts for an environment's language (pick_language), and for the
// process environment's, read anew on each call.
const OfflineTexts& offline_texts(const Environment& env);
const OfflineTexts& offline_texts();

}  // namespace brisquel
