// Which page the content view shows, for what the client hands only to the
// service's own pages (a pasted picture, dropped files).
#pragma once

#include <string>

namespace brisquel {

struct App;

// The service's origin while the content view shows one of its pages; empty
// otherwise (another site's page, a blob: or data: document, the offline
// page).
std::string service_page_origin(App& app);

}  // namespace brisquel
