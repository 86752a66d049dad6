// The client's own paste of a picture; see pasted_image.h.
#include "core/web/pasted_image.h"

#include <glib.h>

#include "core/base/json.h"

namespace brisquel {
namespace {

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

// Runs in the page's world, in the top document only. The document may have
// changed while the clipboard was read: only one of the origin the client
// meant gets the picture. The event goes where the engine's own paste went,
// the focused element, and only when the user could have pasted into it.
constexpr std::string_view kScript = R"JS((() => {
  'use strict';
  if (window !== window.top || location.origin !== @ORIGIN@) return;
  let target = document.activeElement;
  while (target && target.shadowRoot && target.shadowRoot.activeElement) {
    target = target.shadowRoot.activeElement;
  }
  if (!target) return;
  const editable = target.isContentEditable || target instanceof HTMLTextAreaElement ||
      (target instanceof HTMLInputElement && !target.readOnly);
  if (!editable || target.disabled) return;
  const text = atob(@DATA@);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
  const file = new File([bytes], @NAME@, { type: 'image/png', lastModified: Date.now() });
  const data = new DataTransfer();
  data.items.add(file);
  target.dispatchEvent(new ClipboardEvent('paste', {
    bubbles: true, cancelable: true, composed: true, clipboardData: data }));
})();
)JS";

std::string base64(std::string_view bytes) {
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string text(encoded);
  g_free(encoded);
  return text;
}

std::string js_string(std::string_view text) { return Json(std::string(text)).dump(); }

void fill(std::string& text, std::string_view slot, const std::string& value) {
  const auto at = text.find(slot);
  if (at != std::string::npos) text.replace(at, slot.size(), value);
}

}  // namespace

bool engine_pastes_images(unsigned major, unsigned minor) {
  return major > 2 || (major == 2 && minor >= 52);
}

bool wants_pasted_image(const ClipboardOffer& offer) { return offer.image && !offer.text; }

Result<std::string> pasted_image_script(std::string_view png, std::string_view origin) {
  if (png.empty()) return fail("the clipboard's picture is empty");
  if (png.size() > kMaxPastedImageBytes) {
    return fail("the clipboard's picture is " + std::to_string(png.size()) +
                " bytes as PNG, more than the " + std::to_string(kMaxPastedImageBytes) +
                " a page is given");
  }
  if (!png.starts_with(kPngSignature)) return fail("the clipboard's picture is not PNG");
  std::string script(kScript);
  fill(script, "@ORIGIN@", js_string(origin));
  fill(script, "@NAME@", js_string(kPastedImageName));
  // Last: the data is the one slot whose text is not the client's own.
  fill(script, "@DATA@", js_string(base64(png)));
  return script;
}

}  // namespace brisquel
