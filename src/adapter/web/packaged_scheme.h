// The packaged-file scheme: pages and fonts compiled into the executable,
// served to the web engine under their own secure, display-isolated scheme.
#pragma once

#include <webkit2/webkit2.h>

namespace brisquel::adapter {

void register_packaged_scheme(WebKitWebContext* context);

}  // namespace brisquel::adapter
