// The page the content view shows; see shown_page.h.
#include "core/app/shown_page.h"

#include "core/app/app.h"
#include "core/service/navigation.h"

namespace brisquel {

std::string service_page_origin(App& app) {
  auto service = service_address();
  if (!service) return {};
  auto shown = app.platform.webview_document_address(kContentView);
  if (!shown || !is_page_of(*service, *shown)) return {};
  return service_origin(*service);
}

}  // namespace brisquel
