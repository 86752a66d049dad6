// The texts of the dialog that says why the client refuses to start without
// the web content sandbox, in the six languages of the client.
#pragma once

#include <string_view>

#include "core/app/sandbox.h"
#include "core/texts/texts.h"

namespace brisquel {

struct SandboxTexts {
  std::string_view title;               // the window's title and the dialog's heading
  std::string_view no_bubblewrap;       // the cause and its remedy
  std::string_view namespaces_refused;  // the cause and its remedy
  std::string_view details;             // the label before the system's own words
  std::string_view close;               // the button
};

const SandboxTexts& sandbox_texts_for(Language language);

// The dialog's body for the decision: the cause and what helps.
std::string_view sandbox_cause_text(const SandboxTexts& texts, SandboxCause cause);

}  // namespace brisquel
