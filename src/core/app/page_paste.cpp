// The client's own paste of a clipboard picture; see page_paste.h.
#include "core/app/page_paste.h"

#include "core/app/app.h"
#include "core/app/shown_page.h"
#include "core/base/report.h"
#include "core/web/pasted_image.h"

namespace brisquel {
namespace {

// Hands a clipboard picture to the service's page as a script, in two delayed steps:
// page_paste_key asks what the clipboard offers, and the PNG is read only if wants_pasted_image
// accepts the offer. The page's origin is checked at the key press and again in deliver, which
// builds the script for the origin found then.
void deliver(App& app, const Result<std::string>& png) {
  if (!png) return report::ignored("cannot read the clipboard's picture", png);
  // The clipboard answered later: the page may have changed meanwhile.
  const std::string origin = service_page_origin(app);
  if (origin.empty()) return report::debug("the page changed before the picture was pasted");
  auto script = pasted_image_script(*png, origin);
  if (!script) {
    return report::ignored("a pasted picture is not handed to the page", script,
                           report::Level::Warning);
  }
  report::ignored("cannot hand the pasted picture to the page",
                  app.platform.webview_eval(kContentView, *script));
}

}  // namespace

void page_paste_key(App& app, const KeyPress& press) {
  if (!is_paste_key(press) || app.engine_pastes_images) return;
  if (service_page_origin(app).empty()) return;
  // Both callbacks hold app by reference, so it must outlive the clipboard's answers.
  app.platform.clipboard_offer([&app](const ClipboardOffer& offer) {
    if (!wants_pasted_image(offer)) return;
    app.platform.clipboard_png([&app](Result<std::string> png) { deliver(app, png); });
  });
}

}  // namespace brisquel
