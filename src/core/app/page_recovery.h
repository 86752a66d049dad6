// Coming back after the network, the service or the laptop was away, on the
// `content` view: the adapter reports the view's loads and the system's
// signals, the application's OfflineRecovery decides, and the offline page
// it asks for is drawn here in the site's last colours and the user's
// language.
#pragma once

#include "core/web/offline_recovery.h"

namespace brisquel {

struct App;

RecoveryAnswer page_recovery_event(App& app, const RecoveryEvent& event);

}  // namespace brisquel
